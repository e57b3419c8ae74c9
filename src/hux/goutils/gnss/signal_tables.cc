/*
 * Translates a satellite system and signal number into a two-character code and back, and into a
 * carrier frequency and wavelength. Codes come from one table per system. Frequencies are fixed
 * per signal and tabulated at compile time, except for GLONASS, where they are computed from the
 * satellite's channel on each call. Unknown combinations give 0 for numbers, so callers must test
 * before dividing.
 */
#include "hux/goutils/gnss/signal_tables.h"

#include <array>
#include <initializer_list>

#include "hux/goutils/gnss/navi_sys.h"

namespace gnss {
namespace {

struct Row {
  uint8_t sig;
  std::string_view code;
};

// One 32-row table built from its listed rows.
struct SigTable {
  // 33 entries let signal numbers 1 to 32 index directly; entry 0 and unlisted signals stay empty.
  std::string_view code[33] = {};
  SigTable(std::initializer_list<Row> rows) {
    // REQUIRES: sig at most 32, as the index is not checked. Were a number listed twice, the later
    // row would win.
    for (const Row& r : rows) code[r.sig] = r.code;
  }
};

// The tables are local statics, built once on the first call even with several threads, and they
// live until the program ends. The pointer is null for a system without a table, which callers
// must check.
const SigTable* TableOf(uint8_t sys) {
  static const SigTable kGPS{{2, "1C"},  {3, "1P"},  {4, "1W"},  {8, "2C"},  {9, "2P"},
                             {10, "2W"}, {15, "2S"}, {16, "2L"}, {17, "2X"}, {22, "5I"},
                             {23, "5Q"}, {24, "5X"}, {30, "1S"}, {31, "1L"}, {32, "1X"}};
  static const SigTable kGLO{{2, "1C"}, {3, "1P"}, {8, "2C"}, {9, "2P"}};
  static const SigTable kGAL{{2, "1C"},  {3, "1A"},  {4, "1B"},  {5, "1X"},  {6, "1Z"},
                             {8, "6C"},  {9, "6A"},  {10, "6B"}, {11, "6X"}, {12, "6Z"},
                             {14, "7I"}, {15, "7Q"}, {16, "7X"}, {18, "8I"}, {19, "8Q"},
                             {20, "8X"}, {22, "5I"}, {23, "5Q"}, {24, "5X"}};
  static const SigTable kQZS{{2, "1C"},  {9, "6S"},  {10, "6L"}, {11, "6X"}, {15, "2S"},
                             {16, "2L"}, {17, "2X"}, {22, "5I"}, {23, "5Q"}, {24, "5X"},
                             {30, "1S"}, {31, "1L"}, {32, "1X"}};
  static const SigTable kSBS{{2, "1C"}, {22, "5I"}, {23, "5Q"}, {24, "5X"}};
  // Several codes stand at two numbers, such as "1D" at 5 and 30 or "7D" at 20 and 25, so the way
  // back from code to number needs the fixed list in SigRinexID2SigV.
  static const SigTable kBDS{{2, "2I"},  {3, "2Q"},  {4, "2X"},  {5, "1D"},  {6, "1P"},  {7, "1X"},
                             {8, "6I"},  {9, "6Q"},  {10, "6X"}, {14, "7I"}, {15, "7Q"}, {16, "7X"},
                             {17, "5D"}, {18, "5P"}, {19, "5X"}, {20, "7D"}, {21, "7P"}, {22, "5D"},
                             {23, "5P"}, {24, "5X"}, {25, "7D"}, {26, "8D"}, {27, "8P"}, {28, "8X"},
                             {30, "1D"}, {31, "1P"}, {32, "1X"}};
  switch (sys) {
    case NaviSysGPS: return &kGPS;
    case NaviSysGLO: return &kGLO;
    case NaviSysGAL: return &kGAL;
    case NaviSysQZS: return &kQZS;
    case NaviSysSBS: return &kSBS;
    case NaviSysBDS: return &kBDS;
    default: return nullptr;
  }
}

constexpr double MHz = 1e6;
constexpr double kL1 = 1575.42 * MHz, kL2 = 1227.60 * MHz, kL5 = 1176.45 * MHz;
constexpr double kB1I = 1561.098 * MHz, kB3 = 1268.52 * MHz, kB2I = 1207.14 * MHz;
constexpr double kE6 = 1278.75 * MHz, kE5ab = 1191.795 * MHz;

constexpr bool In(uint8_t v, uint8_t lo, uint8_t hi) { return v >= lo && v <= hi; }

// Carrier of a GLONASS satellite in Hz. The given channel wins; without one it is looked up from
// the slot, and a failed lookup gives 0. Channel -4 gives 1602 - 4 * 0.5625 = 1599.75 MHz on band
// 1 and 1246 - 4 * 0.4375 = 1244.25 MHz on band 2. Every band other than 1 is computed as band 2,
// so callers filter the band first.
double Glo(int band, uint8_t slot, int8_t channel = NoGloChannel) {
  int k = channel;
  if (channel == NoGloChannel && !GloChannel(slot, &k)) return 0;
  return band == 1 ? 1602 * MHz + k * 562.5e3 : 1246 * MHz + k * 437.5e3;
}

}  // namespace

std::string_view SigiRinexCode(uint8_t sys, uint8_t sig) {
  const SigTable* t = TableOf(sys);
  if (t == nullptr) return "NN";
  // An unlisted or out-of-range signal of a known system gives an empty view, unlike the "NN" of
  // an unknown system.
  return sig <= 32 ? t->code[sig] : std::string_view();
}

std::string_view SigTextCode(uint8_t sys, uint8_t sig) {
  // Reads SBAS signals from the larger GPS table, so signal 8 gives "2C" here but an empty code
  // from SigiRinexCode.
  if (sys == NaviSysSBS) sys = NaviSysGPS;
  return TableOf(sys) == nullptr ? "NNN" : SigiRinexCode(sys, sig);
}

uint8_t SigRinexID2SigV(uint8_t sys, std::string_view code) {
  if (sys == NaviSysBDS && code.size() == 2) {
    // Codes that occur twice in the BeiDou table, and "8P", map by rule.
    static constexpr Row kFixed[] = {{30, "1D"}, {31, "1P"}, {32, "1X"}, {22, "5D"},
                                     {23, "5P"}, {24, "5X"}, {25, "7D"}, {26, "8P"}};
    // Runs before the table scan, which would stop at the lower number: "1D" must give 30, not 5.
    for (const Row& r : kFixed) {
      if (r.code == code) return r.sig;
    }
  }
  const SigTable* t = TableOf(sys);
  if (t == nullptr) return 0;
  for (uint8_t s = 1; s <= 32; ++s) {
    // For codes outside the fixed list, the lowest matching number is returned.
    if (t->code[s] == code) return s;
  }
  return 0;
}

namespace {

// The frequencies that do not depend on the satellite: every system's but
// GLONASS's.
constexpr double FixedFreq(uint8_t sys, uint8_t sig) {
  switch (sys) {
    case NaviSysGPS:
    case NaviSysSBS:
      if (In(sig, 2, 4) || In(sig, 30, 32)) return kL1;
      if (In(sig, 8, 10) || In(sig, 15, 17)) return kL2;
      if (In(sig, 22, 24)) return kL5;
      return 0;
    case NaviSysBDS:
      if (In(sig, 2, 4)) return kB1I;
      if (sig == 7 || In(sig, 26, 32)) return kL1;
      if (In(sig, 8, 10)) return kB3;
      if (In(sig, 14, 16) || sig == 25) return kB2I;
      if (In(sig, 17, 19) || In(sig, 22, 24)) return kL5;
      return 0;
    case NaviSysGAL:
      if (In(sig, 2, 6)) return kL1;
      if (In(sig, 8, 12)) return kE6;
      // Galileo's 7I, 7Q and 7X share 1207.14 MHz with BeiDou's B2I, hence the common constant.
      if (In(sig, 14, 16)) return kB2I;
      if (In(sig, 18, 20)) return kE5ab;
      if (In(sig, 22, 24)) return kL5;
      return 0;
    case NaviSysQZS:
      if (In(sig, 2, 4) || In(sig, 30, 32)) return kL1;
      if (In(sig, 9, 11)) return kE6;
      if (In(sig, 15, 17)) return kL2;
      if (In(sig, 22, 24)) return kL5;
      return 0;
    // GLONASS ends here too, so its frequencies have to come from GloFreq.
    default:
      return 0;
  }
}

double GloFreq(uint8_t sig, uint8_t gloSlot, int8_t gloChannel) {
  if (In(sig, 2, 3)) return Glo(1, gloSlot, gloChannel);
  if (In(sig, 8, 9)) return Glo(2, gloSlot, gloChannel);
  return 0;
}

// The test keeps an unknown frequency from becoming an infinite wavelength. 1575.42 MHz gives
// about 0.1903 m.
constexpr SigFreqWl FreqWl(double f) { return {f, f > 0 ? SpeedOfLight / f : 0}; }

// FixedFreq with its wavelength (the division done once, at compile time,
// rounded as at run time).
constexpr signal_detail::FreqWlTable MakeFreqWlTable() {
  signal_detail::FreqWlTable t{};
  for (int sys = 0; sys < NaviSysSlots; ++sys) {
    // Signal 0, unlisted signals and the whole GLONASS row become a pair of zeros.
    for (int sig = 0; sig <= 32; ++sig) t[sys][sig] = FreqWl(FixedFreq(static_cast<uint8_t>(sys), static_cast<uint8_t>(sig)));
  }
  return t;
}

}  // namespace

// A compile-time constant, so it is ready even for code that runs during static initialization.
constexpr signal_detail::FreqWlTable signal_detail::kFreqWl = MakeFreqWlTable();

SigFreqWl signal_detail::GloFreqWl(uint8_t sig, uint8_t gloSlot, int8_t gloChannel) {
  return FreqWl(GloFreq(sig, gloSlot, gloChannel));
}

double GetSigFreq(uint8_t sys, uint8_t sig, uint8_t gloSlot, int8_t gloChannel) {
  // Calls FixedFreq rather than indexing the table, so a signal above 32 gives 0 instead of a read
  // past the row.
  return sys == NaviSysGLO ? GloFreq(sig, gloSlot, gloChannel) : FixedFreq(sys, sig);
}

namespace {

// Band numbers mean different carriers per system: band 2 is 1227.60 MHz for GPS, 1176.45 MHz for
// Galileo and 1207.14 MHz for BeiDou. They are not signal numbers and must not be mixed with those
// of FixedFreq.
double BandFreq(uint8_t sys, uint8_t band, uint8_t gloSlot) {
  switch (sys) {
    case NaviSysBDS:
      switch (band) {
        case 1: return kB1I;
        case 2: case 6: return kB2I;
        case 3: case 7: return kB3;
        case 4: return kL1;
        case 5: return kL5;
        case 8: return kE5ab;
        default: return 0;
      }
    case NaviSysGAL:
      switch (band) {
        case 1: return kL1;
        case 2: return kL5;
        case 3: return kB2I;
        case 4: return kE6;
        case 5: return kE5ab;
        default: return 0;
      }
    case NaviSysGPS:
    case NaviSysQZS:
    case NaviSysSBS:
      switch (band) {
        case 1: return kL1;
        case 2: return kL2;
        case 5: return kL5;
        default: return 0;
      }
    case NaviSysGLO:
      // No channel is passed, so the slot alone decides. The band test is needed because Glo would
      // take band 3 for band 2.
      return band == 1 || band == 2 ? Glo(band, gloSlot) : 0;
    default:
      return 0;
  }
}

}  // namespace

// Takes a band, where GetSigFreq takes a signal. Galileo band 2 gives about 0.2548 m; an unknown
// band, or a GLONASS slot without a channel, gives 0.
double GetWaveLength(uint8_t sys, uint8_t band, uint8_t gloSlot) {
  const double f = BandFreq(sys, band, gloSlot);
  return f > 0 ? SpeedOfLight / f : 0;
}

}  // namespace gnss
