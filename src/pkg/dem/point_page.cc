#include "pkg/dem/point_page.h"

#include "corekit/format.h"
#include "hux/MyProj/PrjHttpUtils/html_pages.h"
#include "hux/goutils/gis/geodesy.h"
#include "hux/goutils/utils/convert_numbers.h"
#include "hux/plg/plgbase/status_index.h"
#include "hux/plg/plgnet/plug_status_reply.h"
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

std::optional<CalcuPoint> ReadCalcuPoint(plgnet::PlgHttpRec& rec) {
  auto [xyz, ok] = ReadPagePoint(rec, "xyz or blh is empty!");
  if (!ok) return std::nullopt;
  auto [lat, lng, h] = gis::EcefXyz2PosiLatLngH(xyz[0], xyz[1], xyz[2]);
  return CalcuPoint{xyz, lat, lng, h,
                    corekit::Sprintf("xyz0:%.4f,%.4f,%.4f\nblh0:%.6f,%.6f,%.4f\n", xyz[0], xyz[1], xyz[2], lat, lng, h)};
}

void ReplyPointPages(plgnet::PlgHttpRec& rec, int64_t type, int64_t calcType, const std::function<void()>& calc,
                     bool withLevel, plgbase::IndexLinks links) {
  if (type == calcType) {
    calc();
  } else if (type == 2) {
    rec.ResponseText("");
  } else if (type == 1) {
    plgnet::ReplyEmptyList(rec);
  } else {
    const std::string page = plgbase::HistoryIndexHead(withLevel) +
                             plgbase::IndexPage({{"status?type=96", "downloadAndReload"}, {"status?type=95", "reload"}}) +
                             plgbase::IndexPage(links);
    if (rec.ClaimReply()) PrjHttpUtils::ResponseBodyHtml(*rec.RespW, page);
  }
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
