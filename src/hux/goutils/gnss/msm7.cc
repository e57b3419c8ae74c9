/*
 * Converts MSM7 cell values between metres or dB-Hz and field counts, and instantiates the shared
 * record code for this layout.
 */
#include "hux/goutils/gnss/msm7.h"

#include <cmath>

#include "hux/goutils/gnss/msm_record_inl.h"

namespace gnss {

template class MsmRecord<RtcmRawMsm7>;

// Unlike GetPsRngV, which scales the invalid value like a number, this gives NoPsRng for it.
double RtcmRawMsm7::psRng0(int j) const { return FineOrNone(PsRng[j], InvalidDF405, Df405Unit, NoPsRng); }

double RtcmRawMsm7::phRng0(int j) const { return FineOrNone(PhRng[j], InvalidDF406, Df406Unit, NoPhRng); }

void RtcmRawMsm7::SetPsRngV(int j, double metres) {
  PsRng[j] = FineField(metres, MaxFinePsRng, 20, InvalidDF405, PsRng1To0_DF405);
}

void RtcmRawMsm7::SetPhRngV(int j, double metres) {
  PhRng[j] = FineField(metres, MaxFinePhRng, 24, InvalidDF406, PhRng1To0_DF406);
}

void RtcmRawMsm7::setCnr(int j, float dbHz) {
  // 1/16 dB-Hz, held in the 10-bit field's range (NaN gives 0).
  const double v = std::round(dbHz * 16.0);
  // 45.03 dB-Hz is 720.48 sixteenths, stored as 720; from 1023 (63.9375 dB-Hz) up it saturates.
  CNR[j] = v >= 1023 ? 1023 : v > 0 ? static_cast<uint16_t>(v) : 0;
}

bool RtcmRawMsm7::CopyFromObs(const RtcmRawMsmObs& set) { return copyFromObs(set); }

}  // namespace gnss
