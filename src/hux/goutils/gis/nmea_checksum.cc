#include "hux/goutils/gis/nmea_checksum.h"

namespace gis {

uint8_t NmeaXor(std::string_view body) {
  uint8_t x = 0;
  for (char c : body) x ^= static_cast<uint8_t>(c);
  return x;
}

static int digitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return static_cast<unsigned char>(c) - 55;
}

uint8_t NmeaChecksumDigits(char hi, char lo) { return static_cast<uint8_t>(digitValue(hi) * 16 + digitValue(lo)); }

}  // namespace gis
