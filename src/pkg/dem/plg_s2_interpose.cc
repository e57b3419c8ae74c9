#include "pkg/dem/plg_s2_interpose.h"

#include <vector>

#include "corekit/byte_builder.h"
#include "corekit/format.h"
#include "hux/goutils/gis/geodesy.h"
#include "hux/goutils/utils/time_helpers.h"
#include "hux/plg/plgnet/plug_status_reply.h"
#include "pkg/dem/point_page.h"
#include "pkg/dem/s2_value_table.h"

namespace dem {
namespace {

// "[v1 v2 ...]" with each number in its shortest exact form.
std::string valueList(const std::vector<double>& values) {
  std::string s = "[";
  for (size_t i = 0; i < values.size(); ++i) {
    if (i > 0) s += ' ';
    s += corekit::FormatValue(values[i]);
  }
  return s + "]";
}

}  // namespace

std::shared_ptr<const s2u::S2Interpose> PlgS2Interpose::table() const {
  std::lock_guard l(tableMu);
  return interpose;
}

std::any PlgS2Interpose::GetValue(int64_t code, const corekit::Args& args) {
  if (code != 1 || args.size() != 3) return {};
  const auto* lat = std::any_cast<double>(&args[0]);
  const auto* lng = std::any_cast<double>(&args[1]);
  const auto* fallback = std::any_cast<double>(&args[2]);
  if (!lat || !lng || !fallback) return {};
  auto t = table();
  if (!t) return {};
  const Settings s = settings();
  auto [ok, values] = s2u::S2Interpose::GetInterposeV(t->FindNearestDis(*lat, *lng, 4, static_cast<int>(s.lvl)), nullptr);
  if (!ok) return *fallback;
  if (s.valIndex == -1) return values;
  if (s.valIndex < 0 || s.valIndex >= static_cast<int64_t>(values.size())) return {};
  return values[s.valIndex];
}

std::pair<int64_t, corekit::Error> PlgS2Interpose::loadTables(std::istream& in, const std::string& name,
                                                              const Settings& s) {
  auto [t, kept, err] = ReadS2ValueTable(in, name, s.invalidV, s.valIndex);
  if (err) return {0, err};
  std::lock_guard l(tableMu);
  interpose = t;
  return {kept, {}};
}

void PlgS2Interpose::calcuPage(plgnet::PlgHttpRec& rec) {
  auto [xyz, ok] = ReadPagePoint(rec, "xyz or blh is empty!");
  if (!ok) return;
  auto [lat, lng, h] = gis::EcefXyz2PosiLatLngH(xyz[0], xyz[1], xyz[2]);
  corekit::BytesBuilder trace;
  trace.Appendf("xyz0:%.4f,%.4f,%.4f\n", xyz[0], xyz[1], xyz[2]);
  trace.Appendf("blh0:%.6f,%.6f,%.4f\n", lat, lng, h);
  bool found = false;
  std::vector<double> values;
  if (auto t = table()) {
    std::tie(found, values) =
        s2u::S2Interpose::GetInterposeV(t->FindNearestDis(lat, lng, 4, static_cast<int>(settings().lvl)), &trace);
  }
  if (rec.QryAsInt("detail", 0) == 1) {
    rec.ResponseText(trace.String());
    return;
  }
  rec.ResponseJSONValues("ok", found, "xyz0", XyzText(xyz), "blh0", BlhText(xyz), "vlst", valueList(values));
}

void PlgS2Interpose::ownPage(plgnet::PlgHttpRec& rec, int64_t type) {
  switch (type) {
    case 3:
      calcuPage(rec);
      break;
    case 2:
      rec.ResponseText("");
      break;
    case 1:
      plgnet::ReplyEmptyList(rec);
      break;
    default:
      plgnet::ReplyIndexPage(rec, {{"status?type=99", "status"},
                                   {"status?type=98&n=100&searchval=", "msglist"},
                                   {"status?type=97&lvl=", "msgshowlvl"},
                                   {"status?type=96", "downloadAndReload"},
                                   {"status?type=95", "reload"},
                                   {"status?type=3&detail=1&blh=&xyz=", "calcu"},
                                   {"status?type=2", "last-checkvalid"}});
  }
}

}  // namespace dem
