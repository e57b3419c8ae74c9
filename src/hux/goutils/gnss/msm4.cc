/*
 * Converts metres and dB-Hz into MSM4 field counts and fills a message from an observation set.
 * MakeMsmHeaderStep0 must run before MakeMsmHeaderStep1, which picks cells by the masks the first
 * step leaves, and both must run before CopyFromObs.
 */
#include "hux/goutils/gnss/msm4.h"

#include "hux/goutils/gnss/msm_record_inl.h"

namespace gnss {

template class MsmRecord<RtcmRawMsm4>;

void RtcmRawMsm4::SetPsRngV(int j, double metres) {
  PsRng[j] = static_cast<int16_t>(FineField(metres, MaxFinePsRng, 15, InvalidDF400, PsRng1To0_DF400));
}

void RtcmRawMsm4::SetPhRngV(int j, double metres) {
  PhRng[j] = FineField(metres, MaxFinePhRng, 22, InvalidDF401, PhRng1To0_DF401);
}

// For example, 45.9 gives 45 and 70 gives 63.
void RtcmRawMsm4::setCnr(int j, float dbHz) {
  // Whole dB-Hz, truncated; held in the 6-bit field's range (NaN gives 0).
  CNR[j] = dbHz >= 63 ? 63 : dbHz > 0 ? static_cast<uint8_t>(dbHz) : 0;
}

void RtcmRawMsm4::MakeMsmHeaderStep0(const RtcmRawMsmObs& set) {
  for (const auto& r : set.SatObs) {
    // Empty slots and ids outside 1 to 64 are skipped, as the 64-bit mask has no place for them.
    if (r && r->Satid >= 1 && r->Satid <= 64) Header.SatMask |= SatBit(r->Satid);
  }
  Header.SatN = static_cast<uint8_t>(PopCount(Header.SatMask));
  Header.SetSigMask(set.ExtractSignMask());
}

void RtcmRawMsm4::MakeMsmHeaderStep1(const RtcmRawMsmObs& set) {
  const auto [n, mask] = set.ExtractCellMask(Header.SatMask, Header.SignalMask);
  Header.CellN = static_cast<uint8_t>(n);
  Header.CellMask = mask;
}

void RtcmRawMsm4::MakeMsmHeader(const RtcmRawMsmObs& set) {
  MakeMsmHeaderStep0(set);
  MakeMsmHeaderStep1(set);
}

bool RtcmRawMsm4::CopyFromObs(const RtcmRawMsmObs& set) { return copyFromObs(set); }

// The result of CopyFromObs is dropped here; a caller that needs the count check must call it
// directly.
void RtcmRawMsm4::CopyFromObsWhole(const RtcmRawMsmObs& set, bool endFlag) {
  set.Header.WriteInfo2MsmHeader(Header);
  Header.EpochEndFlag = endFlag;
  MakeMsmHeader(set);
  CopyFromObs(set);
}

}  // namespace gnss
