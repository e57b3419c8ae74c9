#include "hux/goutils/gis/gga_position.h"

#include <cmath>
#include <optional>

namespace gis {

namespace {

bool isDir(const std::string& dir, char a, char b) {
  return dir.size() == 1 && (dir[0] == a || dir[0] == b || dir[0] == a + ('a' - 'A') || dir[0] == b + ('a' - 'A'));
}

// The verdict, and the degrees it was reached with.
GGAStatus check(const NMEA& rec, double& lat, double& lng) {
  // A sentence without a checksum is taken as it is; a wrong one is not.
  if (!rec.IsOK && !rec.CRCCode.empty()) return GGAStatus::kBadChecksum;
  const std::optional<double> b = DDMMToDeg(rec.B, rec.DirB, 'S');
  const std::optional<double> l = DDMMToDeg(rec.L, rec.DirL, 'W');
  if (!b || !l || !isDir(rec.DirB, 'N', 'S') || !isDir(rec.DirL, 'E', 'W')) return GGAStatus::kMissingField;
  lat = *b;
  lng = *l;
  if (std::fabs(lat) > 90) return GGAStatus::kLatOutOfRange;
  if (std::fabs(lng) > 180) return GGAStatus::kLngOutOfRange;
  if (lat == 0 && lng == 0) return GGAStatus::kNoPosition;
  return GGAStatus::kOK;
}

}  // namespace

GGAStatus CheckGGAPosition(const NMEA& rec) {
  double lat = 0, lng = 0;
  return check(rec, lat, lng);
}

GGAStatus ReadGGAPosition(NMEA& rec, std::string_view text, std::array<double, 3>& blh) {
  if (rec.ParseText(text) != 0) return GGAStatus::kNotSentence;
  double lat = 0, lng = 0;
  const GGAStatus st = check(rec, lat, lng);
  if (st == GGAStatus::kOK) blh = {lat, lng, rec.GetHeight()};
  return st;
}

}  // namespace gis
