// MSM signal ids (1 to 32) against RINEX observation codes, carrier
// frequencies and wavelengths. Constant tables; thread-safe.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "hux/goutils/gnss/navi_sys.h"

namespace gnss {

// Speed of light, m/s.
inline constexpr double SpeedOfLight = 299792458.0;

// The RINEX code of signal id sig (1 to 32) of the system's table: empty
// for an unused row, "NN" for a system without a table.
// REQUIRES: 1 <= sig <= 32.
std::string_view SigiRinexCode(uint8_t sys, uint8_t sig);

// The code shown in text dumps: SBAS reads the GPS table; "NNN" for a
// system without a table.
std::string_view SigTextCode(uint8_t sys, uint8_t sig);

// The signal id of a RINEX code; 0 when the system has no table or no row
// holds the code. An empty code matches the empty first row (id 1).
uint8_t SigRinexID2SigV(uint8_t sys, std::string_view code);

// Carrier frequency in Hz of a system's signal id; GLONASS takes the
// given channel, or when it is NoGloChannel the channel of the slot (1 to
// 24). 0 for a pair not listed.
double GetSigFreq(uint8_t sys, uint8_t sig, uint8_t gloSlot, int8_t gloChannel = NoGloChannel);

// That frequency and its wavelength in metres (SpeedOfLight / freq, 0 when
// the frequency is 0), from a table except for GLONASS.
struct SigFreqWl {
  double freq = 0;
  double wl = 0;
};
namespace signal_detail {
// By system code and signal id; GLONASS rows are empty.
using FreqWlTable = std::array<std::array<SigFreqWl, 33>, NaviSysSlots>;
extern const FreqWlTable kFreqWl;
SigFreqWl GloFreqWl(uint8_t sig, uint8_t gloSlot, int8_t gloChannel);
}  // namespace signal_detail

// Inline: it is looked up for every cell of every epoch.
inline SigFreqWl GetSigFreqWl(uint8_t sys, uint8_t sig, uint8_t gloSlot, int8_t gloChannel = NoGloChannel) {
  if (sys == NaviSysGLO) return signal_detail::GloFreqWl(sig, gloSlot, gloChannel);
  if (sys >= NaviSysSlots || sig > 32) return {};
  return signal_detail::kFreqWl[sys][sig];
}

// Wavelength in metres of a band number (not a signal id); 0 when unlisted.
double GetWaveLength(uint8_t sys, uint8_t band, uint8_t gloSlot);

}  // namespace gnss
