/*
 * Converts a cell size in kilometres to arc-second steps and snaps both coordinates. Latitude goes
 * first because the longitude step is taken at the snapped latitude, so positions on one grid line
 * share it.
 */
#include "hux/goutils/gis/metric_grid.h"

#include <algorithm>
#include <cmath>

#include "hux/goutils/gis/geodesy.h"

namespace gis {

namespace {

double snap(double deg, double stepSec) {
  const double t = deg * 3600;
  double base = std::trunc(t / stepSec) * stepSec;
  // Truncation puts base at or above a negative t, so only positive positions step up.
  if (t - base > 0.5 * stepSec) base += stepSec;
  // + 0.0: a value just below zero must not keep a "-0" grid line.
  return base / 3600 + 0.0;
}

}  // namespace

std::pair<double, double> GetNearestGrid(double lat, double lng, double km) {
  const double latStep = std::max(1.0, std::floor(0.009009009009009 * km * 3600));
  const double gridLat = snap(lat, latStep);
  const double lngStep = std::max(1.0, std::floor(km / (CalcuPerM(gridLat) / 1000) * 3600));
  return {gridLat, snap(lng, lngStep)};
}

}  // namespace gis
