// Planar and bearing helpers of the region plugins. Pure: thread-safe.
#pragma once

#include <utility>

namespace s2u {

// The point of segment A-B closest to P in the plane of the two
// coordinates; A when A equals B.
std::pair<double, double> ClosestPointOnLine(double px, double py, double ax, double ay, double bx, double by);

// Initial bearing in degrees clockwise from north, in [0, 360] (rounding
// can give exactly 360, which means 0). Inputs in degrees.
double CalculateAzimuth(double lat1, double lng1, double lat2, double lng2);
// The same with the four inputs in radians.
double S2CalculateAzimuth(double lat1, double lng1, double lat2, double lng2);

}  // namespace s2u
