/*
 * Maps system codes to letters, message numbers to systems, and satellites to printable texts and
 * GLONASS channels. Lookups outside a table fall back to a neutral result instead of failing. The
 * code values index the letter table, so both must change together.
 */
#include "hux/goutils/gnss/navi_sys.h"

#include "corekit/format.h"

namespace gnss {

const std::string_view NaviSysLetters[8] = {"_", "C", "R", "E", "J", "G", "S", "W"};

std::string_view NaviSysLetter(uint8_t sys) { return sys < 8 ? NaviSysLetters[sys] : NaviSysLetters[0]; }

uint8_t MsgIdNaviSys(int64_t msgId) {
  struct Range {
    int64_t first;
    uint8_t sys;
  };
  static constexpr Range kRanges[] = {{1071, NaviSysGPS}, {1081, NaviSysGLO}, {1091, NaviSysGAL},
                                      {1101, NaviSysSBS}, {1111, NaviSysQZS}, {1121, NaviSysBDS}};
  for (const Range& r : kRanges) {
    // Each range spans seven numbers, so 1071 to 1077 match and 1078 gives NaviSysNone.
    if (msgId >= r.first && msgId <= r.first + 6) return r.sys;
  }
  return NaviSysNone;
}

namespace {

std::string Numbered(std::string_view letter, int64_t n) { return corekit::Sprintf("%s%.2d", letter, n); }

// The letter and the PRN when it lies in 1..last, else the letter and "NN".
std::string InRange(std::string_view letter, uint8_t prn, int last) {
  if (prn >= 1 && prn <= last) return Numbered(letter, prn);
  return std::string(letter) + "NN";
}

}  // namespace

std::string GetPrnStrCode(uint8_t prn, uint8_t sys) {
  switch (sys) {
    case NaviSysGPS:
      // SBAS satellites numbered under the GPS code: PRN 120 becomes "S20". Under the SBAS code
      // nothing is subtracted, so the same PRN gives "S120".
      if (prn >= 120 && prn <= 187) return Numbered("S", prn - 100);
      return InRange("G", prn, 32);
    case NaviSysSBS:
      return Numbered("S", prn);
    case NaviSysBDS:
      return InRange("C", prn, 67);
    case NaviSysGAL:
      return InRange("E", prn, 40);
    case NaviSysGLO:
      return InRange("R", prn, 27);
    case NaviSysQZS:
      return InRange("J", prn, 32);
    default:
      return "NNN";
  }
}

bool GloChannel(uint8_t slot, int* k) {
  static constexpr int kChannels[24] = {1, -4, 5, 6, 1, -4, 5, 6, -2, -7, 0, -1,
                                        -2, -7, 0, -1, 4, -3, 3, 2, 4, -3, 3, 2};
  // Leaves *k unchanged for a slot without a channel.
  if (slot < 1 || slot > 24) return false;
  *k = kChannels[slot - 1];
  return true;
}

}  // namespace gnss
