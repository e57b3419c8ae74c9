#include "pkg/vrsregion/region_set.h"

#include <map>
#include <set>

#include "corekit/format.h"
#include "corekit/text_convert.h"
#include "corekit/text_trim.h"
#include "hux/MyProj/wrapper/super_value.h"
#include "hux/goutils/gis/geodesy.h"
#include "pkg/s2u/plane.h"
#include "pkg/s2u/s2_cells.h"
#include "pkg/vrsregion/triangles.h"
#include "s2/s1angle.h"

namespace vrsregion {
namespace {

// The first three blank-separated numbers; missing or unreadable ones 0.
std::array<double, 3> stationXyz(std::string_view text) {
  const std::string t = corekit::ReplaceMultiSpace2One(corekit::Trim(text));
  std::array<double, 3> v{};
  std::string_view rest = t;
  for (double& x : v) {
    const size_t p = rest.find(' ');
    x = corekit::ParseFloat64(rest.substr(0, p)).value_or(0);
    if (p == std::string_view::npos) break;
    rest.remove_prefix(p + 1);
  }
  return v;
}

}  // namespace

corekit::Error vrsRegions::AddRegionDetail(const std::string& id, std::string_view detail, const Warn& warn) {
  if (detail.empty()) {
    warn(corekit::Sprintf("[%s]:响应详细数据为空", id));
    return {};
  }
  auto [v, err] = wrapper::NewSVFromBuf(detail);
  if (err) return err;
  const wrapper::SuperValue stalist = v.ValueByName("stalist");
  if (!stalist) {
    warn(corekit::Sprintf("[%s]:缺少基站数据", id));
    return {};
  }
  const wrapper::SuperValue lines = v.ValueByName("baselines");
  std::vector<std::string> lineTexts;
  if (lines) {
    lines.Range([&](std::string_view, const wrapper::SuperValue& e) {
      lineTexts.push_back(e.String());
      return true;
    });
  }
  if (lineTexts.size() < 2) {
    warn(corekit::Sprintf("[%s]:缺少基线", id));
    return {};
  }
  std::vector<S2CellId> stations;
  std::map<std::string, int64_t> byName;
  stalist.Range([&](std::string_view, const wrapper::SuperValue& s) {
    auto [x, y, z] = stationXyz(s.StringByName("xyzenu", ""));
    if (x == 0 || y == 0) return true;
    auto [lat, lng, h] = gis::EcefXyz2PosiLatLngH(x, y, z);
    const S2CellId cell = s2u::CellIDFromLatLng(lat, lng);
    byName[s.StringByName("name", "")] = static_cast<int64_t>(stations.size());
    stations.push_back(cell);
    staCells.push_back(cell);
    staReg.push_back(id);
    return true;
  });
  std::vector<baseLine> baselines;
  for (const std::string& text : lineTexts) {
    if (text.empty()) continue;
    const size_t d1 = text.find('-');
    if (d1 == std::string::npos) continue;
    const size_t d2 = text.find('-', d1 + 1);
    auto a = byName.find(text.substr(0, d1));
    auto b = byName.find(text.substr(d1 + 1, d2 == std::string::npos ? std::string::npos : d2 - d1 - 1));
    if (a != byName.end() && b != byName.end()) baselines.push_back({a->second, b->second});
  }
  auto coverage = std::make_shared<Coverage>();
  std::set<std::pair<uint64_t, uint64_t>> edges;
  CountTriangles(baselines, [&](const baseLine&, const baseLine&, const baseLine&, const TriangleSlots& s) {
    for (auto [i, j] : {std::pair{s[0], s[1]}, std::pair{s[0], s[2]}, std::pair{s[1], s[2]}}) {
      const uint64_t a = stations[i].id(), b = stations[j].id();
      edges.insert({std::min(a, b), std::max(a, b)});
    }
    const std::string bad =
        coverage->AddTriangle(stations[s[0]].ToLatLng(), stations[s[1]].ToLatLng(), stations[s[2]].ToLatLng());
    if (!bad.empty()) warn(corekit::Sprintf("[%s]非法的三角形: %s", id, bad));
  });
  if (coverage->LoopCount() == 0) {
    warn(corekit::Sprintf("[%s]缺少有效三角形", id));
    return {};
  }
  vrsRegionItem item{id, coverage, {}};
  for (auto [a, b] : edges) item.baselines.emplace_back(S2CellId(a), S2CellId(b));
  lst.push_back(std::move(item));
  return {};
}

int64_t vrsRegions::nearestStation(double lat, double lng) const {
  const S2CellId q = s2u::CellIDFromLatLng(lat, lng);
  s2u::S2Nearest n = s2u::S2FindNearest(q, staCells, 8);
  if (!n.found) n = s2u::S2FindNearest(q, staCells, 7);
  return n.found ? n.index : -1;
}

std::string vrsRegions::GetRegionID(double lng, double lat) const {
  if (lng == 0 && lat == 0) return "";
  for (const vrsRegionItem& r : lst) {
    if (r.region->Contains(lat, lng)) return r.id;
  }
  const int64_t i = nearestStation(lat, lng);
  return i < 0 ? "" : staReg[i];
}

std::pair<std::array<double, 7>, bool> vrsRegions::GetRequestBlh(double lat, double lng, double h) const {
  const std::pair<std::array<double, 7>, bool> none{{}, false};
  const int64_t i = nearestStation(lat, lng);
  if (i < 0) return none;
  const vrsRegionItem* region = nullptr;
  for (const vrsRegionItem& r : lst) {
    if (r.id == staReg[i]) {
      region = &r;
      break;
    }
  }
  if (!region || region->region->Contains(lat, lng)) return none;
  const S2CellId station = staCells[i];
  const S2LatLng p = S2LatLng::FromDegrees(lat, lng);
  bool found = false;
  double best = 0;
  std::array<double, 7> out{};
  for (const auto& [a, b] : region->baselines) {
    if (a != station && b != station) continue;
    const S2LatLng la = a.ToLatLng(), lb = b.ToLatLng();
    auto [cx, cy] = s2u::ClosestPointOnLine(p.lat().radians(), p.lng().radians(), la.lat().radians(),
                                            la.lng().radians(), lb.lat().radians(), lb.lng().radians());
    const S2LatLng c = S2LatLng::FromRadians(cx, cy);
    const double d = c.GetDistance(p).radians() * s2u::kSphereRadius;
    if (found && d >= best) continue;
    found = true;
    best = d;
    out = {c.lat().degrees(), c.lng().degrees(), h, la.lat().degrees(), la.lng().degrees(), lb.lat().degrees(),
           lb.lng().degrees()};
  }
  if (!found) return none;
  return {out, true};
}

std::pair<std::string, corekit::Error> vrsRegions::GetRegionGeoJSON(const std::string& id) const {
  for (const vrsRegionItem& r : lst) {
    if (r.id == id) return {r.region->GeoJSON(), {}};
  }
  return {"", corekit::NewError("region not found")};
}

}  // namespace vrsregion
