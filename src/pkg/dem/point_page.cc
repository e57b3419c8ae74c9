#include "pkg/dem/point_page.h"

#include "corekit/format.h"
#include "hux/goutils/gis/geodesy.h"
#include "hux/goutils/utils/convert_numbers.h"
#include "pkg/dem/level_log.h"

namespace dem {

std::pair<std::array<double, 3>, bool> ReadPagePoint(plgnet::PlgHttpRec& rec, std::string_view emptyMsg) {
  std::array<double, 3> xyz{};
  const std::string xyzText = rec.QryAsString("xyz", "");
  if (!xyzText.empty()) {
    xyz = utils::Str2Num3(xyzText);
  } else {
    auto [lng, lat, h] = utils::Str2Num3(rec.QryAsString("blh", ""));
    xyz = gis::PosiLatLngH2EcefXyz(lat, lng, h == 0 ? 50 : h);
  }
  if (xyz[0] == 0 && xyz[1] == 0 && xyz[2] == 0) {
    ReplyFail(rec, emptyMsg);
    return {xyz, false};
  }
  return {xyz, true};
}

void ReplyFail(plgnet::PlgHttpRec& rec, std::string_view msg) { rec.ResponseJSONValues("code", int64_t{-1}, "msg", std::string(msg)); }

void ReplyOK(plgnet::PlgHttpRec& rec) { rec.ResponseJSONValues("code", int64_t{0}); }

void ReplyShowLevel(plgnet::PlgHttpRec& rec, LevelLog& msgs) {
  const int64_t lvl = rec.QryAsInt("lvl", -1);
  if (lvl != -1) msgs.SetLevel(lvl);
  rec.ResponseText(corekit::Sprintf("showmsg lvl >=%d", msgs.Level()));
}

std::string XyzText(const std::array<double, 3>& xyz) { return corekit::Sprintf("%.4f,%.4f,%.4f", xyz[0], xyz[1], xyz[2]); }

std::string BlhText(const std::array<double, 3>& xyz) {
  auto [lat, lng, h] = gis::EcefXyz2PosiLatLngH(xyz[0], xyz[1], xyz[2]);
  return corekit::Sprintf("%.6f,%.6f,%.4f", lat, lng, h);
}

}  // namespace dem
