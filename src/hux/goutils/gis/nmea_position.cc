// The position, height and time getters and setters of gis::NMEA.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "corekit/clock.h"
#include "corekit/random.h"
#include "corekit/text_convert.h"
#include "corekit/time_layout.h"
#include "hux/goutils/gis/geodesy.h"
#include "hux/goutils/gis/nmea.h"

namespace gis {

namespace {

// Degrees per kilometre, fixed: the longitude factor ignores the latitude.
constexpr double kLatDegPerKm = 0.009009009009009;
constexpr double kLngDegPerKm = 0.0103728517984788;

// A draw from 0 to n-1 tenths of a millimetre, n = max in such steps.
double randTenthMm(double max) {
  // Capped well inside the 64-bit range of the draw.
  const double n = std::min(std::trunc(max * 10000), 1e18);
  if (!(n > 0)) return 0;
  return static_cast<double>(corekit::RandIntn(static_cast<int64_t>(n))) / 10000;
}

}  // namespace

std::optional<double> DDMMToDeg(const std::string& text, const std::string& dir, char neg) {
  const std::optional<double> v = corekit::ParseFloat64(text);
  if (!v || *v == 0) return v;
  const double d = *v / 100;
  const double t = std::trunc(d);
  double deg = t + ((d - t) * 10) / 6;
  if (dir.size() == 1 && (dir[0] == neg || dir[0] == neg + ('a' - 'A'))) deg = -deg;
  // Round64(deg, 9) with the scale written out: this runs for every GGA.
  return std::round(deg * 1e9) / 1e9;
}

double NMEA::GetLat() const { return DDMMToDeg(B, DirB, 'S').value_or(0); }

double NMEA::GetLng() const { return DDMMToDeg(L, DirL, 'W').value_or(0); }

double NMEA::GetHeight() const {
  return corekit::ParseFloat64(Height).value_or(0) + corekit::ParseFloat64(HeightGeoid).value_or(0);
}

std::array<double, 3> NMEA::GetPosi() const { return {GetLng(), GetLat(), GetHeight()}; }

std::array<double, 3> NMEA::GetPosiBLH() const { return {GetLat(), GetLng(), GetHeight()}; }

std::array<double, 3> NMEA::GetEcefXyz() const { return Pos2Ecef(GetLat(), GetLng(), GetHeight()); }

void NMEA::SetLat(double deg) {
  DirB = deg < 0 ? "S" : "N";
  B = Deg2DDMM(std::fabs(deg));
}

void NMEA::SetLng(double deg) {
  DirL = deg < 0 ? "W" : "E";
  L = Deg2DDMM(std::fabs(deg));
}

void NMEA::SetHeight(double m) {
  Height = fmt::format("{:.3f}", m);
  HeightGeoid = "0";
  HeightU = "M";
}

void NMEA::OffsetLat(double m) { SetLat(GetLat() + (m / 1000) * kLatDegPerKm); }

void NMEA::OffsetLng(double m) { SetLng(GetLng() + (m / 1000) * kLngDegPerKm); }

void NMEA::OffsetLatRand(double max) { OffsetLat(randTenthMm(max)); }

void NMEA::OffsetLngRand(double max) { OffsetLng(randTenthMm(max)); }

void NMEA::OffsetHeightRand(double max) { SetHeight(GetHeight() + randTenthMm(max)); }

std::pair<corekit::Time, corekit::Error> NMEA::GetTime() const {
  const std::string text = corekit::FormatTime(corekit::Now().UTC(), "yyyymmdd") + " " + UTCStr;
  auto t = corekit::ParseTime("yyyymmdd hhmiss", text, corekit::Zone::UTC());
  if (!t)
    return {corekit::Time(), corekit::NewError("parsing time \"" + text + "\" as \"yyyymmdd hhmiss\": cannot parse")};
  return {*t, {}};
}

void NMEA::SetTime(const corekit::Time& t) { UTCStr = corekit::FormatTime(t.UTC(), "hhmiss"); }

void NMEA::UpdateUTCTime() { SetTime(corekit::Now()); }

}  // namespace gis
