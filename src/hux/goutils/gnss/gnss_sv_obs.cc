#include "hux/goutils/gnss/gnss_sv_obs.h"

#include "hux/goutils/gnss/gnss_sv_codes.h"

namespace gnss {
void GnssSVObs::fillSignal(int idx, GnssSVSignal& sig) const {
  sig.NaviSys = NaviSys;
  sig.SatId = Satid;
  sig.SigId = static_cast<uint8_t>(idx + 1);
  sig.PsV = PsRngV[idx];
  sig.PhV = PhRngV[idx];
  sig.Doppler = Doppler[idx];
  sig.Cnr = Cnr[idx];
  sig.LkT = LkT[idx];
}

void GnssSVObs::RangeSignal(const std::function<bool(GnssSVSignal&)>& fn) const {
  GnssSVSignal sig;
  for (int i = 0; i < SvSlots; i++) {
    if (!IsSignalValidIdx(i)) continue;
    fillSignal(i, sig);
    sig.SigCode.clear();
    sig.LLI = 0;
    if (!fn(sig)) return;
  }
}

void GnssSVObs::RangeSignalCopy(const std::function<bool(GnssSVSignal)>& fn) const {
  for (int i = 0; i < SvSlots; i++) {
    if (!IsSignalValidIdx(i)) continue;
    GnssSVSignal sig;
    fillSignal(i, sig);
    sig.LLI = LLI[i];
    sig.HalfAmb = HalfAmb[i];
    sig.SigCode = GnssSvSigId2Code(NaviSys, sig.SigId);
    if (!fn(std::move(sig))) return;
  }
}

std::optional<GnssSVSignal> GnssSVObs::GetSingal(std::string_view code) const {
  std::optional<GnssSVSignal> found;
  RangeSignalCopy([&](GnssSVSignal sig) {
    if (sig.SigCode != code) return true;
    found = std::move(sig);
    return false;
  });
  return found;
}

void GnssSVObs::GetSignalBySigID(uint8_t slot, GnssSVSignal& sig) const {
  if (!ValidSvSlot(slot)) return;
  fillSignal(slot - 1, sig);
  sig.LLI = LLI[slot - 1];
}

void GnssSVObs::SetSignal(const GnssSVSignal& sig) {
  if (!ValidSvSlot(sig.SigId)) return;
  const int i = sig.SigId - 1;
  PsRngV[i] = sig.PsV;
  PhRngV[i] = sig.PhV;
  Doppler[i] = sig.Doppler;
  Cnr[i] = sig.Cnr;
  LkT[i] = sig.LkT;
  LLI[i] = sig.LLI;
  HalfAmb[i] = sig.HalfAmb;
}

void GnssSVObs::CopyFrom(const GnssSVObs& src) {
  const int16_t prr = RoughPRR;
  *this = src;
  RoughPRR = prr;
}

void GnssSVObs::CopySig(uint8_t from, uint8_t to) {
  if (!ValidSvSlot(from) || !ValidSvSlot(to)) return;
  eachSlotArray([&](auto& values) { values[to - 1] = values[from - 1]; });
}

void GnssSVObs::EmptySig(uint8_t slot) {
  if (!ValidSvSlot(slot)) return;
  eachSlotArray([&](auto& values) { values[slot - 1] = 0; });
}

bool GnssSVObs::IsValid() const {
  for (int i = 0; i < SvSlots; i++) {
    if (IsSignalValidIdx(i)) return true;
  }
  return false;
}

std::string GnssSVObs::GetPrnCode() const { return GetGnssSvPrnCode(NaviSys, Satid); }

}  // namespace gnss
