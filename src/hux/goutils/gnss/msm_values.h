// Units, invalid markers and conversions of the MSM data fields: rough
// range, fine pseudorange and phase range (DF400, DF401, DF405, DF406),
// and lock-time indicators (DF402, DF407). No state; thread-safe.
#pragma once

#include <cstdint>

namespace gnss {

// Speed of light in metres per millisecond.
inline constexpr double LightMs = 299792.458;
// One DF398 unit (2^-10 ms) in metres: 292.766072265625.
inline constexpr double RoughRangeUnit = LightMs / 1024;
// Fine range units in metres: 2^-24 ms (DF400), 2^-29 ms (DF401, DF405),
// 2^-31 ms (DF406).
inline constexpr double Df400Unit = LightMs / (1 << 24);
inline constexpr double Df401Unit = LightMs / (1 << 29);
inline constexpr double Df405Unit = Df401Unit;
inline constexpr double Df406Unit = LightMs / 2147483648.0;
// DF404 unit in m/s.
inline constexpr double Df404Unit = 0.0001;

// Field values that mean "no value" on the wire.
inline constexpr int32_t InvalidDF397 = 255;
inline constexpr int32_t InvalidDF399 = -8192;
inline constexpr int32_t InvalidDF400 = -16384;
inline constexpr int32_t InvalidDF401 = -2097152;
inline constexpr int32_t InvalidDF404 = -16384;
inline constexpr int32_t InvalidDF405 = -524288;
inline constexpr int32_t InvalidDF406 = -8388608;

// Markers for "no fine value" in metres, used by the cell records and the
// raw observation model whatever the message type.
inline constexpr double NoPsRng = -16384.0;
inline constexpr double NoPhRng = -2097152.0;

// Fine ranges the messages can carry: pseudoranges below 293 m, phase
// ranges below 1171 m (in magnitude).
inline constexpr double MaxFinePsRng = 293;
inline constexpr double MaxFinePhRng = 1171;

// Counts of x metres, rounded half away from zero. x outside the accepted
// range (|x| <= 293 for pseudoranges, <= 1171 for phases) throws
// std::out_of_range: callers test the range first.
int16_t PsRng1To0_DF400(double x);
int32_t PsRng1To0_DF405(double x);
int32_t PhRng1To0_DF401(double x);
int32_t PhRng1To0_DF406(double x);

// A fine field's value in metres: the marker none for the field's invalid
// value, else count x unit.
inline double FineOrNone(int32_t count, int32_t invalid, double unit, double none) {
  return count == invalid ? none : count * unit;
}

// DF400 and DF401 (MSM4, MSM5) in metres, none for the invalid value.
inline double Df400Metres(int32_t count, double none) { return FineOrNone(count, InvalidDF400, Df400Unit, none); }
inline double Df401Metres(int32_t count, double none) { return FineOrNone(count, InvalidDF401, Df401Unit, none); }

// The field value of a fine range x: 0 for 0; invalid for a range at or
// beyond limit (NaN included) or whose count does not fit the field's
// bits; else convert(x).
template <class Convert>
int32_t FineField(double x, double limit, int bits, int32_t invalid, Convert convert) {
  if (x == 0) return 0;
  if (!(x < limit && x > -limit)) return invalid;
  const int32_t v = convert(x);
  const int32_t top = (int32_t{1} << (bits - 1)) - 1;
  return v >= -top && v <= top ? v : invalid;
}

// The extended satellite information of a GLONASS satellite: its channel
// + 7 (0 to 13), from the slot's channel when channel is NoGloChannel; 15
// (no channel) when neither is known.
uint8_t Df419(uint8_t slot, int8_t channel);

// Lock time in ms to the DF402 (0 to 15) and DF407 (0 to 704) indicators;
// negative times give 0.
uint8_t LockTime2Indicator(int64_t ms);
uint16_t LockTime2IndicatorMsm7(int64_t ms);
// Minimum lock time in ms of a DF407 indicator; 0 above 704. Inline, as
// the next one: they are read for every cell of every epoch.
inline int64_t LockIndicator2MsMsm7(uint16_t indicator) {
  if (indicator < 64) return indicator;
  if (indicator == 704) return int64_t{1} << 26;
  if (indicator > 704) return 0;
  const int b = (indicator - 64) / 32;
  return (int64_t{1} << (b + 6)) + (int64_t{1} << (b + 1)) * (indicator - 64 - 32 * b);
}
// Lock time of a DF402 indicator taken at the top of its band (15 gives
// 524289); a value above 15, which only DF407 holds, is read as DF407.
inline int64_t LockIndicator2Ms(uint16_t indicator) {
  if (indicator > 15) return LockIndicator2MsMsm7(indicator);
  if (indicator == 0) return 0;
  if (indicator == 15) return 524289;
  return (int64_t{1} << (indicator + 5)) - 1;
}

}  // namespace gnss
