/*
 * Keeps two parallel vectors with one entry per node: the position and the values of the record
 * last stored there. ConfigOptions sizes them and has to succeed before records can be added.
 * AddVallst and the lookups turn a position into an index through the same GridIndex call, so a
 * record is found again under the node it was filed at. GetValue blends the lists of the
 * surrounding nodes by inverse distance.
 */
#include "hux/goutils/gis/grid_interpose_vlst.h"

#include <algorithm>
#include <cmath>

#include "hux/goutils/gis/geodesy.h"
#include "hux/goutils/gis/grid_index.h"
#include "hux/goutils/gis/idw.h"

namespace gis {

corekit::Error GisInterposeVlst::ConfigOptions(double startLng, double startLat, double endLng, double endLat,
                                               double lngStep, double latStep) {
  lngStep = Round64(lngStep, 6);
  latStep = Round64(latStep, 6);
  // Counted in doubles first: a step that rounds to 0 or a span of a
  // typing error must neither overflow the count nor ask for gigabytes.
  const double cols = std::ceil((endLng - startLng) / lngStep) + 1;
  const double rows = std::ceil((endLat - startLat) / latStep) + 1;
  // The condition is negated as a whole so that NaN, which fails these comparisons, is refused
  // too. No member has been written yet, so a refusal changes nothing.
  if (!(lngStep > 0 && latStep > 0 && endLng >= startLng && endLat >= startLat && cols >= 1 && rows >= 1 &&
        cols * rows <= kMaxVlstNodes)) {
    return corekit::Errorf("格网参数无效:步长%v/%v, 范围%v,%v-%v,%v, 节点数超出1-%d", lngStep, latStep, startLng,
                           startLat, endLng, endLat, kMaxVlstNodes);
  }
  // Must follow the bound check: converting an infinite or huge double to int64_t is undefined.
  xFieldN = static_cast<int64_t>(cols);
  yFieldN = static_cast<int64_t>(rows);
  gridOpt = TGisGridV3{startLat, startLng, latStep, lngStep};
  const size_t n = static_cast<size_t>(xFieldN * yFieldN);
  bllst.assign(n, BLPoint{});
  lst.assign(n, {});
  return {};
}

corekit::Error GisInterposeVlst::AddVallst(double lat, double lng, std::vector<double> values) {
  const int64_t i = GridIndex(gridOpt, xFieldN, yFieldN, lat, lng);
  if (i < 0) return corekit::NewError("非法的数据记录");
  bllst[static_cast<size_t>(i)] = BLPoint{lat, lng};
  lst[static_cast<size_t>(i)] = std::move(values);
  // A record that replaces another counts as well, so cnt can exceed the number of filled nodes.
  ++cnt;
  return {};
}

// The pointer leads into lst, so a later ConfigOptions can leave it dangling and AddVallst can
// change the list behind it.
std::tuple<const std::vector<double>*, double, double> GisInterposeVlst::FindBaseItemByBLEx(double lat,
                                                                                            double lng) const {
  const int64_t i = GridIndex(gridOpt, xFieldN, yFieldN, lat, lng);
  if (i < 0) return {nullptr, 0, 0};
  const BLPoint& p = bllst[static_cast<size_t>(i)];
  return {&lst[static_cast<size_t>(i)], p.B, p.L};
}

std::pair<bool, std::vector<double>> GisInterposeVlst::GetValue(double lat, double lng,
                                                                utils::BytesBuilder* trace) const {
  std::vector<const std::vector<double>*> vals;
  std::vector<BLPoint> at;
  std::vector<double> dis;
  for (const BLPoint& node : gridOpt.FindNearest4Grid(lat, lng)) {
    auto [v, b, l] = FindBaseItemByBLEx(node.B, node.L);
    // Null means off the grid; an empty list means a node without a record.
    if (!v || v->empty()) continue;
    vals.push_back(v);
    at.push_back(BLPoint{b, l});
    dis.push_back(CalcuDis(lng, lat, l, b));
  }
  if (vals.empty()) return {false, {}};
  const std::vector<double> w = IdwWeights(dis);
  // The first node found sets the length of the result; longer lists are read only that far.
  std::vector<double> out(vals[0]->size(), 0.0);
  for (size_t j = 0; j < vals.size(); ++j) {
    if (trace) {
      trace->Appendf("格网点:[%.4f-%.4f],值:%s, 权重:%.20f,距离:%.2f\r\n", at[j].L, at[j].B, ValueListText(*vals[j]),
                     w[j], dis[j]);
    }
    const size_t n = std::min(out.size(), vals[j]->size());
    for (size_t k = 0; k < n; ++k) {
      out[k] = (*vals[j])[k] * w[j] + out[k];
      if (trace) trace->Appendf("  [%d]值:%.20f, 计算值:%.20f\r\n", static_cast<int64_t>(k), (*vals[j])[k], out[k]);
    }
  }
  return {true, out};
}

std::string GisInterposeVlst::Status() const {
  if (lst.empty()) return "NULL";
  return gridOpt.StatusText(static_cast<int64_t>(lst.size()));
}

}  // namespace gis
