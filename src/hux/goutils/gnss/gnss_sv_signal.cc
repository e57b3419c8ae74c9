/*
 * Handles the signal record's reuse, its code looked up on demand and its RINEX loss-of-lock
 * digit.
 */
#include "hux/goutils/gnss/gnss_sv_signal.h"

#include "hux/goutils/gnss/gnss_sv_codes.h"

namespace gnss {

void GnssSVSignal::Reset() {
  SigCode.clear();
  PsV = 0;
  PhV = 0;
  Doppler = 0;
  Cnr = 0;
  SatId = 0;
  SigId = 0;
  LLI = 0;
}

const std::string& GnssSVSignal::GetSignalCode() {
  // A filled code outlives a change of SigId or NaviSys; Reset empties it.
  if (SigCode.empty()) SigCode = GnssSvSigId2Code(NaviSys, SigId);
  return SigCode;
}

int GnssSVSignal::GetRnxLLI() const { return (LLI == 1 ? 1 : 0) + (HalfAmb == 1 ? 2 : 0); }

std::string GnssSVSignal::GetRnxLLIStr() const {
  const int v = GetRnxLLI();
  return v == 0 ? " " : std::string(1, static_cast<char>('0' + v));
}

std::string GnssSVSignal::GetPrnCode() const { return GetGnssSvPrnCode(NaviSys, SatId); }

}  // namespace gnss
