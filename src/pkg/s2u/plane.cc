#include "pkg/s2u/plane.h"

#include <cmath>

#include "pkg/s2u/s2_cells.h"

namespace s2u {

std::pair<double, double> ClosestPointOnLine(double px, double py, double ax, double ay, double bx, double by) {
  const double dx = bx - ax, dy = by - ay;
  const double len = dx * dx + dy * dy;
  const double t = len != 0 ? ((px - ax) * dx + (py - ay) * dy) / len : -1;
  if (t >= 1) return {bx, by};
  if (!(t >= 0)) return {ax, ay};
  return {ax + t * dx, ay + t * dy};
}

double CalculateAzimuth(double lat1, double lng1, double lat2, double lng2) {
  const double phi1 = lat1 * kRadPerDeg, phi2 = lat2 * kRadPerDeg;
  const double dl = (lng2 - lng1) * kRadPerDeg;
  const double y = std::sin(dl) * std::cos(phi2);
  const double x = std::cos(phi1) * std::sin(phi2) - std::sin(phi1) * std::cos(phi2) * std::cos(dl);
  double a = std::atan2(y, x) * 57.29577951308232;
  if (a < 0) a += 360.0;
  return a;
}

double S2CalculateAzimuth(double lat1, double lng1, double lat2, double lng2) {
  return CalculateAzimuth(lat1 / kRadPerDeg, lng1 / kRadPerDeg, lat2 / kRadPerDeg, lng2 / kRadPerDeg);
}

}  // namespace s2u
