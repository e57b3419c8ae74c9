// Rover GGA input: the NMEA stream decoder fed whole and byte by byte
// gives the same sentences, and a sentence accepted as a position has a
// latitude and longitude in range and reads back the same once re-encoded.
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/check.h"
#include "hux/goutils/gis/gga_position.h"
#include "hux/goutils/gis/nmea.h"
#include "hux/goutils/gis/nmea_decoder.h"

namespace {

std::vector<std::string> Sentences(std::string_view bytes, bool byteByByte) {
  std::vector<std::string> out;
  gis::NmeaDecoder d;
  d.OnNmea = [&](gis::NmeaDecoder&, const std::string& s) { out.push_back(s); };
  if (byteByByte) {
    for (char c : bytes) d.InputByte(static_cast<uint8_t>(c));
  } else {
    d.InputBuf(bytes);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> whole = Sentences(text, false);
  fuzz::Check(whole == Sentences(text, true), "the same sentences however the bytes arrive");

  for (const std::string& s : whole) {
    gis::NMEA rec;
    std::array<double, 3> blh{};
    if (gis::ReadGGAPosition(rec, s, blh) != gis::GGAStatus::kOK) continue;
    fuzz::Check(std::isfinite(blh[0]) && std::fabs(blh[0]) <= 90, "accepted latitude in range");
    fuzz::Check(std::isfinite(blh[1]) && std::fabs(blh[1]) <= 180, "accepted longitude in range");
    gis::NMEA back;
    fuzz::Check(back.ParseText(rec.Encode()) == 0 && back.IsOK, "a re-encoded sentence parses with its checksum");
    fuzz::Check(back.GetLat() == rec.GetLat() && back.GetLng() == rec.GetLng(), "re-encoding keeps the position");
  }
  return 0;
}
