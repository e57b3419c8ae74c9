#include "pkg/vrsregion/region_geometry.h"

#include "corekit/format.h"
#include "pkg/s2u/geojson.h"
#include "s2/s2error.h"
#include "s2/s2loop.h"

namespace vrsregion {

Coverage::Coverage() = default;
Coverage::~Coverage() = default;

std::string Coverage::AddTriangle(const S2LatLng& a, const S2LatLng& b, const S2LatLng& c) {
  auto loop = std::make_unique<S2Loop>();
  loop->set_s2debug_override(S2Debug::DISABLE);
  loop->Init(std::vector<S2Point>{a.ToPoint(), b.ToPoint(), c.ToPoint()});
  loop->Normalize();
  S2Error err;
  if (loop->FindValidationError(&err)) {
    return corekit::Sprintf("[%.6f %.6f, %.6f %.6f, %.6f %.6f] %s", a.lat().degrees(), a.lng().degrees(),
                            b.lat().degrees(), b.lng().degrees(), c.lat().degrees(), c.lng().degrees(), err.text());
  }
  loops.push_back(std::move(loop));
  return "";
}

bool Coverage::Contains(double lat, double lng) const {
  const S2Point p = S2LatLng::FromDegrees(lat, lng).ToPoint();
  bool inside = false;
  for (const auto& l : loops) inside ^= l->Contains(p);
  return inside;
}

std::string Coverage::GeoJSON() const {
  std::vector<const S2Loop*> view;
  for (const auto& l : loops) view.push_back(l.get());
  return s2u::S2Loops2MutiPloygonGeojson(view, 1);
}

}  // namespace vrsregion
