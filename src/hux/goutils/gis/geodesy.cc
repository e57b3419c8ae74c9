/*
 * Converts between geodetic and Earth-centred coordinates on the ellipsoid, and measures distances
 * on a sphere. Pos2Ecef is a closed formula, while Ecef2Pos has to iterate; the two guarded forms
 * wrap them with the "no position" rule and, on the way back, with degrees and rounding.
 */
#include "hux/goutils/gis/geodesy.h"

#include <algorithm>
#include <cmath>

namespace gis {

std::array<double, 3> Pos2Ecef(double lat, double lng, double h) {
  // The rounded e² of the reference implementation, and 1 - e² as written
  // there: conversions must agree with it to the last bit.
  constexpr double e2 = 0.00669437999013;
  const double phi = lat * kPi / 180;
  const double lam = kPi * lng / 180;
  const double sinPhi = std::sin(phi);
  const double cosPhi = std::cos(phi);
  const double v = kEarthA / std::sqrt(1 - sinPhi * (e2 * sinPhi));
  return {std::cos(lam) * (cosPhi * (h + v)), std::sin(lam) * (cosPhi * (h + v)), (h + 0.99330562000987 * v) * sinPhi};
}

// zk is z raised by e2 * v * s, with s the sine of the latitude, so that the latitude is atan(zk /
// distance from the axis). Each pass recomputes s and v from the last zk. With z = 0 the loop is
// skipped and v stays kEarthA, which is exact on the equator and avoids 0 / 0 at the origin.
std::array<double, 3> Ecef2Pos(double x, double y, double z) {
  constexpr double e2 = 0.006694379990141317;
  const double r2 = x * x + y * y;
  double zk = z;
  double prev = 0;
  double v = kEarthA;
  while (std::fabs(zk - prev) > 0.0001) {
    const double s = zk / std::sqrt(zk * zk + r2);
    v = kEarthA / std::sqrt(1 - e2 * s * s);
    prev = zk;
    zk = s * (e2 * v) + z;
  }
  const double h = std::sqrt(r2 + zk * zk) - v;
  // Within a micrometre of the axis the division would fail and the longitude is undefined, so the
  // pole is chosen by the sign of z with longitude 0.
  if (r2 > 1e-12) return {std::atan(zk / std::sqrt(r2)), std::atan2(y, x), h};
  return {z > 0 ? kPi / 2 : -kPi / 2, 0, h};
}

std::array<double, 3> PosiLatLngH2EcefXyz(double lat, double lng, double h) {
  if (lat == 0 && lng == 0) return {0, 0, 0};
  return Pos2Ecef(lat, lng, h);
}

std::array<double, 3> EcefXyz2PosiLatLngH(double x, double y, double z) {
  if (x == 0 && y == 0) return {0, 0, 0};
  auto [lat, lng, h] = Ecef2Pos(x, y, z);
  return {lat * 180 / kPi, lng * 180 / kPi, Round64(h, 5)};
}

double CalcuDis(double lng1, double lat1, double lng2, double lat2) {
  if (std::fabs(lng1 - lng2) < 1e-8 && std::fabs(lat1 - lat2) < 1e-8) return 0;
  const double phi1 = lat1 * kPi / 180;
  const double phi2 = lat2 * kPi / 180;
  // The difference needs no wrapping, since the cosine repeats: 179 and -179 give -358 degrees,
  // the same cosine as 2 degrees.
  const double delta = kPi * lng2 / 180 - lng1 * kPi / 180;
  double c = std::cos(delta) * (std::cos(phi2) * std::cos(phi1)) + std::sin(phi2) * std::sin(phi1);
  // Rounding can carry nearby points just past 1, where asin has no value.
  c = std::clamp(c, -1.0, 1.0);
  // pi/2 - asin(c) is acos(c), the central angle in radians.
  return kEarthA * (kPi / 2 - std::asin(c));
}

double CalcuPerM(double lat) { return std::cos(lat * kPi / 180) * kEarthA * 6.283185307179586 / 360; }

}  // namespace gis
