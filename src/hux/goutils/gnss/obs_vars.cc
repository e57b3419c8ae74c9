/*
 * Reads and writes phase offsets in one flat array, with out-of-range indices ignored.
 */
#include "hux/goutils/gnss/obs_vars.h"

#include <cstddef>

namespace gnss {

int RtcmObsVars::index(uint8_t sys, uint8_t prn, uint8_t sig) {
  if (sys > 6 || prn < 1 || prn > 64 || sig < 1 || sig > 32) return -1;
  // System 6, PRN 64, signal 32 gives 14335, the last of 14336 slots.
  return (sys * 64 + (prn - 1)) * 32 + (sig - 1);
}

double RtcmObsVars::GetCp(uint8_t sys, uint8_t prn, uint8_t sig) const {
  const int i = index(sys, prn, sig);
  return i < 0 ? 0 : Cp[static_cast<size_t>(i)];
}

void RtcmObsVars::SetCp(uint8_t sys, uint8_t prn, uint8_t sig, double metres) {
  const int i = index(sys, prn, sig);
  if (i >= 0) Cp[static_cast<size_t>(i)] = metres;
}

}  // namespace gnss
