#include "pkg/s2u/interpose.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "hux/goutils/gis/idw.h"
#include "pkg/s2u/plane.h"
#include "pkg/s2u/s2_cells.h"

namespace s2u {

void S2Interpose::AddCell(std::string id, double lat, double lng, std::vector<double> values) {
  auto rec = std::make_shared<const s2InterposeRecord>(
      s2InterposeRecord{std::move(id), CellIDFromLatLng(lat, lng), std::move(values)});
  std::unique_lock w(lk);
  list.push_back(std::move(rec));
}

FoundList S2Interpose::candidates(double lat, double lng, int level) const {
  const S2CellId q = CellIDFromLatLng(lat, lng);
  const std::vector<S2CellId> block = AllNeig(q, level);
  const S2LatLng qll = q.ToLatLng();
  FoundList found;
  std::shared_lock r(lk);
  for (const auto& rec : list) {
    if (!InBlock(block, rec->cellid, level)) continue;
    const S2LatLng ell = rec->cellid.ToLatLng();
    found.push_back(
        {rec, DistanceCellID(rec->cellid, q),
         S2CalculateAzimuth(qll.lat().radians(), qll.lng().radians(), ell.lat().radians(), ell.lng().radians())});
  }
  return found;
}

FoundList S2Interpose::FindNearest(double lat, double lng, int sectors, int level) const {
  if (sectors < 1) return {};
  const double width = 360.0 / sectors;
  std::vector<const S2InterposeRecordFindTemp*> best(static_cast<size_t>(sectors), nullptr);
  const FoundList all = candidates(lat, lng, level);
  for (const auto& c : all) {
    auto sector = static_cast<size_t>(std::floor(c.azimuth / width));
    if (sector >= best.size()) sector = 0;  // 360° is north
    if (!best[sector] || c.dis < best[sector]->dis) best[sector] = &c;
  }
  FoundList out;
  for (const auto* b : best) {
    if (b) out.push_back(*b);
  }
  return out;
}

FoundList S2Interpose::FindNearestDis(double lat, double lng, int64_t count, int level) const {
  if (count <= 0) return {};
  FoundList all = candidates(lat, lng, level);
  std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.dis < b.dis; });
  if (all.size() > static_cast<size_t>(count)) all.resize(static_cast<size_t>(count));
  return all;
}

std::pair<bool, std::vector<double>> S2Interpose::GetInterposeV(const FoundList& found, corekit::BytesBuilder* trace) {
  if (found.empty()) return {false, {}};
  std::vector<double> dis;
  dis.reserve(found.size());
  for (const auto& f : found) dis.push_back(f.dis);
  const std::vector<double> w = gis::IdwWeights(dis);
  std::vector<double> out(found[0].data->val.size(), 0.0);
  for (size_t i = 0; i < found.size(); ++i) {
    const std::vector<double>& v = found[i].data->val;
    if (trace) {
      trace->Appendf("格网点:[%s],值:%s, 权重:%.20f,距离:%.2f\r\n", found[i].data->id, gis::ValueListText(v), w[i],
                     dis[i]);
    }
    // Values beyond the first entry's count have no component to go to.
    for (size_t j = 0; j < std::min(v.size(), out.size()); ++j) {
      out[j] += v[j] * w[i];
      if (trace) trace->Appendf("  [%d]值:%.20f, 计算值:%.20f\r\n", static_cast<int64_t>(j), v[j], out[j]);
    }
  }
  return {true, out};
}

std::pair<bool, std::vector<double>> S2Interpose::GetInterposeV2(double lat, double lng, int sectors, int level,
                                                                 corekit::BytesBuilder* trace) const {
  return GetInterposeV(FindNearest(lat, lng, sectors, level), trace);
}

}  // namespace s2u
