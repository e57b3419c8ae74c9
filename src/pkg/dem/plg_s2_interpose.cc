#include "pkg/dem/plg_s2_interpose.h"

#include <vector>

#include "corekit/byte_builder.h"
#include "corekit/format.h"
#include "pkg/dem/point_page.h"
#include "pkg/dem/point_request.h"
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
  auto q = PointRequest(code, args);
  if (!q) return {};
  auto [lat, lng, fallback] = *q;
  auto t = table();
  if (!t) return {};
  const Settings s = settings();
  auto [ok, values] = s2u::S2Interpose::GetInterposeV(t->FindNearestDis(lat, lng, 4, static_cast<int>(s.lvl)), nullptr);
  if (!ok) return fallback;
  if (s.valIndex == -1) return values;
  if (s.valIndex < 0 || s.valIndex >= static_cast<int64_t>(values.size())) return {};
  return values[s.valIndex];
}

std::pair<RowsRead, corekit::Error> PlgS2Interpose::loadTables(std::istream& in, const std::string& name,
                                                               const Settings& s) {
  auto [t, rows, err] = ReadS2ValueTable(in, name, s.invalidV, s.valIndex);
  if (err) return {rows, err};
  std::lock_guard l(tableMu);
  interpose = t;
  return {rows, {}};
}

void PlgS2Interpose::calcuPage(plgnet::PlgHttpRec& rec) {
  auto p = ReadCalcuPoint(rec);
  if (!p) return;
  corekit::BytesBuilder trace;
  trace.AppendStr(p->traceHead);
  bool found = false;
  std::vector<double> values;
  if (auto t = table()) {
    std::tie(found, values) = s2u::S2Interpose::GetInterposeV(
        t->FindNearestDis(p->lat, p->lng, 4, static_cast<int>(settings().lvl)), &trace);
  }
  if (rec.QryAsInt("detail", 0) == 1) {
    rec.ResponseText(trace.String());
    return;
  }
  rec.ResponseJSONValues("ok", found, "xyz0", XyzText(p->xyz), "blh0", BlhText(p->xyz), "vlst", valueList(values));
}

void PlgS2Interpose::ownPage(plgnet::PlgHttpRec& rec, int64_t type) {
  ReplyPointPages(rec, type, 3, [&] { calcuPage(rec); }, true,
                  {{"status?type=3&detail=1&blh=&xyz=", "calcu"}, {"status?type=2", "last-checkvalid"}});
}

}  // namespace dem
