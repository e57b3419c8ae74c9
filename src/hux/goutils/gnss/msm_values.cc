/*
 * Turns metres and milliseconds into the integer counts and indicators of MSM fields. The range
 * converters share one checked rounding helper and differ in unit and limit, while the lock-time
 * functions find the power-of-two band of a time. Out-of-range metres throw; lock times are
 * clamped instead.
 */
#include "hux/goutils/gnss/msm_values.h"

#include <cmath>
#include <stdexcept>

#include "corekit/format.h"
#include "hux/goutils/gnss/navi_sys.h"

namespace gnss {
namespace {

int64_t Count(double x, double unit, double limit, const char* format) {
  // Written as a negated comparison so that NaN is refused too.
  if (!(std::fabs(x) <= limit)) throw std::out_of_range(corekit::Sprintf(format, x));
  return static_cast<int64_t>(std::round(x / unit));
}

}  // namespace

int16_t PsRng1To0_DF400(double x) {
  return static_cast<int16_t>(Count(x, Df400Unit, MaxFinePsRng, "%.4f out of psrng(Approx: ±292 m) ref: RTCM DF400"));
}
int32_t PsRng1To0_DF405(double x) {
  return static_cast<int32_t>(Count(x, Df405Unit, MaxFinePsRng, "%.4f out of psrng(Approx: ±292 m) ref: RTCM DF405"));
}
int32_t PhRng1To0_DF401(double x) {
  return static_cast<int32_t>(Count(x, Df401Unit, MaxFinePhRng, "%.4f out of phrng(Approx: ±1171 m) ref: RTCM DF401"));
}
int32_t PhRng1To0_DF406(double x) {
  return static_cast<int32_t>(Count(x, Df406Unit, MaxFinePhRng, "%.4f out of phrng(Approx: ±1171 m) ref: RTCM DF406"));
}

uint8_t Df419(uint8_t slot, int8_t channel) {
  int k = channel;
  if (channel == NoGloChannel && !GloChannel(slot, &k)) return 15;
  return k >= -7 && k <= 6 ? static_cast<uint8_t>(k + 7) : 15;
}

// 100 ms lies in 64 to 127 and gives 2.
uint8_t LockTime2Indicator(int64_t ms) {
  if (ms < 32) return 0;
  if (ms >= 524288) return 15;
  uint8_t i = 1;
  while (ms >= (int64_t{1} << (i + 5))) ++i;
  return i;
}

uint16_t LockTime2IndicatorMsm7(int64_t ms) {
  if (ms < 0) return 0;
  if (ms < 64) return static_cast<uint16_t>(ms);
  if (ms >= (int64_t{1} << 26)) return 704;
  int b = 0;
  while (ms >= (int64_t{1} << (b + 7))) ++b;
  // Band b covers 2^(b+6) up to 2^(b+7) ms in 32 steps: 200 ms has b = 1 and gives 64 + 32 + (72
  // >> 2) = 114.
  return static_cast<uint16_t>(64 + 32 * b + ((ms - (int64_t{1} << (b + 6))) >> (b + 1)));
}


}  // namespace gnss
