// Conversions between WGS-84 latitude/longitude/height and Earth-centred
// XYZ, the spherical distance and metres per degree of longitude used by
// the cells and grids, and decimal rounding. Angles are degrees and lengths
// metres unless a name says radians. Pure functions: thread-safe.
#pragma once

#include <array>

#include "hux/goutils/utils/convert_numbers.h"

namespace gis {

inline constexpr double kPi = 3.141592653589793;
// Equatorial radius; also the sphere radius of CalcuDis.
inline constexpr double kEarthA = 6378137.0;

// (x, y, z).
std::array<double, 3> Pos2Ecef(double lat, double lng, double h);
// (latitude in radians, longitude in radians, height), iterated to 0.1 mm
// of z.
std::array<double, 3> Ecef2Pos(double x, double y, double z);

// Latitude and longitude both 0 mean "no position": (0, 0, 0).
std::array<double, 3> PosiLatLngH2EcefXyz(double lat, double lng, double h);
// x and y both 0 mean "no position": (0, 0, 0). Otherwise degrees, and the
// height rounded to 5 decimals.
std::array<double, 3> EcefXyz2PosiLatLngH(double x, double y, double z);

// Great-circle metres on the sphere of radius kEarthA; longitude first.
// Points within 1e-8 degrees on both axes are 0 apart.
double CalcuDis(double lng1, double lat1, double lng2, double lat2);
// Metres per degree of longitude at the latitude.
double CalcuPerM(double lat);

// Half away from zero to n decimals.
using utils::Round64;

}  // namespace gis
