/*
 * Reads the point first and then the two frame names, and stops at the first missing piece. By
 * then the reply has been sent, so a caller that gets nullopt must simply return.
 */
#include "pkg/itrf/conv_page.h"

#include "hux/goutils/gnss/source_table.h"
#include "pkg/dem/point_page.h"

namespace itrf {

std::optional<ConvRequest> ReadConvRequest(plgnet::PlgHttpRec& rec) {
  auto [xyz, ok] = dem::ReadPagePoint(rec, "xyz is empty!");
  if (!ok) return std::nullopt;
  const std::string src = rec.QryAsString("srcitrf", "");
  if (src.empty()) {
    dem::ReplyFail(rec, "srcitrf is empty!");
    return std::nullopt;
  }
  const std::string dst = rec.QryAsString("dstitrf", "");
  if (dst.empty()) {
    dem::ReplyFail(rec, "dstitrf is empty!");
    return std::nullopt;
  }
  return ConvRequest{xyz, gnss::ItrfText2Flag(src), gnss::ItrfText2Flag(dst)};
}

}  // namespace itrf
