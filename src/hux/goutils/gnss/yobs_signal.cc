/*
 * Translates MSM signal ids into two-character codes and carrier band types, and lets a signal
 * record look up its own. BeiDou codes come from a table here, those of the other systems from
 * SigiRinexCode. The record caches its code, so Reset has to come before it is reused for another
 * signal.
 */
#include "hux/goutils/gnss/yobs_signal.h"

#include <array>

#include "hux/goutils/gnss/navi_sys.h"
#include "hux/goutils/gnss/signal_tables.h"

namespace gnss {
namespace {

// BeiDou ids 22 to 25 read differently from the MSM table of the codec.
std::string_view BdsCode(uint8_t sig) {
  struct Row {
    uint8_t sig;
    std::string_view code;
  };
  // Two ids may share a code, such as 17 and 23 with "5D", so a code alone does not identify a
  // BeiDou id. Ids left out, such as 29, keep an empty code.
  static constexpr Row kRows[] = {
      {2, "2I"},  {3, "2Q"},  {4, "2X"},  {5, "1D"},  {6, "1P"},  {7, "1X"},  {8, "6I"},
      {9, "6Q"},  {10, "6X"}, {14, "7I"}, {15, "7Q"}, {16, "7X"}, {17, "5D"}, {18, "5P"},
      {19, "5X"}, {20, "7D"}, {21, "7P"}, {22, "7Z"}, {23, "5D"}, {24, "5P"}, {25, "5X"},
      {26, "8D"}, {27, "8P"}, {28, "8X"}, {30, "1D"}, {31, "1P"}, {32, "1X"}};
  // Built once on first use and indexed directly by id, hence 33 places for 0 to 32. A row with a
  // higher id would write past the end.
  static const auto kCodes = [] {
    std::array<std::string_view, 33> t{};
    for (const Row& r : kRows) t[r.sig] = r.code;
    return t;
  }();
  return sig <= 32 ? kCodes[sig] : std::string_view();
}

bool In(uint8_t v, uint8_t lo, uint8_t hi) { return v >= lo && v <= hi; }

}  // namespace

std::string_view YObsSigID2Code(uint8_t sys, uint8_t sig) {
  // Tested before the system, so id 0 of an unknown system gives "00" and not "NN".
  if (sig == 0) return "00";
  switch (sys) {
    case NaviSysBDS:
      return BdsCode(sig);
    case NaviSysSBS:
      return SigiRinexCode(NaviSysGPS, sig);
    case NaviSysGLO:
    case NaviSysGAL:
    case NaviSysQZS:
    case NaviSysGPS:
      return SigiRinexCode(sys, sig);
    default:
      return "NN";
  }
}

uint8_t YObsSigId2SigType(uint8_t sys, uint8_t sig) {
  switch (sys) {
    case NaviSysBDS:
      // The ranges are narrower than the code table: ids 5 to 7 and 17 to 19 have codes but get
      // type 0.
      if (In(sig, 2, 4)) return 1;
      if (In(sig, 8, 10)) return 3;
      if (In(sig, 14, 16)) return 2;
      if (In(sig, 23, 25)) return 5;
      if (In(sig, 20, 22)) return 6;
      if (In(sig, 26, 28)) return 8;
      if (In(sig, 30, 32)) return 4;
      return 0;
    case NaviSysGPS:
      if (In(sig, 2, 4) || In(sig, 30, 32)) return 1;
      if (In(sig, 8, 10) || In(sig, 15, 17)) return 2;
      if (In(sig, 22, 24)) return 5;
      return 0;
    case NaviSysGLO:
      if (In(sig, 2, 3)) return 1;
      if (In(sig, 8, 9)) return 2;
      return 0;
    case NaviSysGAL:
      if (sig == 2 || sig == 5) return 1;
      if (sig == 22 || sig == 24) return 51;
      if (sig == 14 || sig == 16) return 52;
      return 0;
    default:
      return 0;
  }
}

void YObsSignal::Reset() {
  // GetSignalCode prefers a cached code, so one left here would be returned for the next signal.
  SigCode.clear();
  PsV = PhV = Doppler = 0;
  Cnr = 0;
  SatId = SigId = 0;
  LLI = 0;
}

std::string YObsSignal::GetSignalCode() {
  if (!SigCode.empty()) return SigCode;
  const std::string_view code = YObsSigID2Code(NaviSys, SigId);
  // "NN" is left out so that the code can still be found once NaviSys is set. "00" is cached like
  // a real code and stays until Reset, even if SigId changes.
  if (code != "NN") SigCode = code;
  return SigCode;
}

std::string YObsSignal::GetPrnCode() const { return GetPrnStrCode(SatId, NaviSys); }

}  // namespace gnss
