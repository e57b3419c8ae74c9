/*
 * Keeps one epoch's observations in seven satellite lists and routes each call to the right one. A
 * call first tests the system number, then indexes obsMap with sys - 1, and leaves the satellite
 * search to the list and the slot work to the satellite record. Writers such as SetObsSignal,
 * SetRoughR and CopyFrom go through CheckGetRawObs, which creates an absent satellite, while
 * readers use GetRawObs, which does not. Slot numbers count from 1 in the arguments and from 0 in
 * the record's index methods.
 */
#include "hux/goutils/gnss/gnss_sv_epoch.h"

#include "hux/goutils/gnss/gnss_sv_codes.h"
#include "hux/goutils/gnss/gnss_time.h"

namespace gnss {
// The order matters: the list for system n has to sit at index n - 1, because every lookup by
// system relies on it.
GnssSVEpoch::GnssSVEpoch()
    : obsMap{GnssSVObsList(1), GnssSVObsList(2), GnssSVObsList(3), GnssSVObsList(4),
             GnssSVObsList(5), GnssSVObsList(6), GnssSVObsList(7)} {}

std::shared_ptr<GnssSVEpoch> NewGnssSVEpoch() { return std::make_shared<GnssSVEpoch>(); }

void GnssSVEpoch::Reset() {
  Week = 0;
  TOW = 0;
  for (GnssSVObsList& l : obsMap) l.Reset();
}

void GnssSVEpoch::ResetRoughR() {
  for (GnssSVObsList& l : obsMap) {
    // Only the range is cleared; RoughPRR keeps its value.
    for (auto& rec : l.lst) rec->RoughR = 0;
  }
}

std::shared_ptr<GnssSVEpoch> GnssSVEpoch::Clone() const {
  auto e = NewGnssSVEpoch();
  e->CopyFrom(*this);
  return e;
}

void GnssSVEpoch::CopyFrom(const GnssSVEpoch& src) {
  if (&src == this) return;
  TOW = src.TOW;
  Week = src.Week;
  ExternalClk = src.ExternalClk;
  ClkSteering = src.ClkSteering;
  IODS = src.IODS;
  SmoothingInterval = src.SmoothingInterval;
  SmoothingType = src.SmoothingType;
  StaID = src.StaID;
  for (const GnssSVObsList& l : src.obsMap) {
    for (const auto& rec : l.lst) {
      // Satellites that exist only in this epoch are left alone, so the result is a merge. An
      // exact set of satellites needs an empty target, which is what Clone starts from.
      GnssSVObs* dst = CheckGetRawObs(l.NaviSys, rec->Satid);
      if (dst) dst->CopyFrom(*rec);
    }
  }
}

bool GnssSVEpoch::Valid() const {
  for (const GnssSVObsList& l : obsMap) {
    for (const auto& rec : l.lst) {
      if (rec->IsValid()) return true;
    }
  }
  return false;
}

corekit::Time GnssSVEpoch::DecodeTime(const corekit::Time& ref) {
  const corekit::Time t = TOW2Time(ref, TOW);
  // The week comes from the resulting instant and not from ref, because the nearest match can fall
  // in the week before or after the one ref lies in.
  Week = static_cast<uint32_t>(DecodeGpsTime(t).week);
  return t;
}

corekit::Time GnssSVEpoch::GetGpsTime(const corekit::Time& ref) const {
  return Week != 0 ? TOW2TimeEx(Week, TOW) : TOW2Time(ref, TOW);
}

GnssSVObsList* GnssSVEpoch::GetNaviObs(uint8_t sys) {
  return validSys(sys) ? &obsMap[sys - 1] : nullptr;
}

GnssSVObs* GnssSVEpoch::CheckGetRawObs(uint8_t sys, uint16_t satId) {
  if (!validSys(sys) || satId == 0) return nullptr;
  return obsMap[sys - 1].CheckGetObs(satId);
}

GnssSVObs* GnssSVEpoch::GetRawObs(uint8_t sys, uint16_t satId) {
  if (!validSys(sys) || satId == 0) return nullptr;
  return obsMap[sys - 1].FindObs(satId);
}

const GnssSVObs* GnssSVEpoch::GetRawObs(uint8_t sys, uint16_t satId) const {
  return const_cast<GnssSVEpoch*>(this)->GetRawObs(sys, satId);
}

std::optional<GnssSVSignal> GnssSVEpoch::GetSingal(uint8_t sys, uint16_t satId,
                                                   std::string_view code) const {
  const GnssSVObs* obs = GetRawObs(sys, satId);
  if (!obs) return std::nullopt;
  // The slot is chosen from the code table alone, without looking at the data. A satellite that
  // exists but has nothing in that slot therefore still gives a signal, with zero values.
  for (uint8_t slot = 1; slot <= SvSlots; slot++) {
    if (GnssSvSigId2Code(sys, slot) != code) continue;
    GnssSVSignal sig;
    obs->GetSignalBySigID(slot, sig);
    // GetSignalBySigID does not fill HalfAmb or SigCode, so both are added here.
    sig.HalfAmb = obs->SlotAt(slot - 1).HalfAmb;
    sig.SigCode = code;
    return sig;
  }
  return std::nullopt;
}

GnssSVObs* GnssSVEpoch::SetObsSignal(const GnssSVSignal& sig) {
  // Tested before the satellite lookup, since CheckGetRawObs would otherwise create a satellite
  // for a signal that is then refused.
  if (!ValidSvSlot(sig.SigId)) return nullptr;
  GnssSVObs* obs = CheckGetRawObs(sig.NaviSys, sig.SatId);
  if (obs) obs->SetSignal(sig);
  return obs;
}

// May create a satellite that has rough values but no signal; such a satellite does not make the
// epoch Valid.
void GnssSVEpoch::SetRoughR(uint8_t sys, uint16_t satId, int16_t roughPRR, double roughR) {
  GnssSVObs* obs = CheckGetRawObs(sys, satId);
  if (!obs) return;
  obs->RoughPRR = roughPRR;
  obs->RoughR = roughR;
}

void GnssSVEpoch::DelNaviSys(uint8_t sys) {
  if (validSys(sys)) obsMap[sys - 1].Reset();
}

void GnssSVEpoch::DelSats(uint8_t sys, uint16_t first, uint16_t last) {
  if (validSys(sys)) obsMap[sys - 1].deleteRange(first, last);
}

void GnssSVEpoch::Range0(const std::function<bool(uint8_t, GnssSVObsList&)>& fn) {
  for (GnssSVObsList& l : obsMap) {
    if (!fn(l.NaviSys, l)) return;
  }
}

void GnssSVEpoch::Range(const std::function<bool(uint8_t, GnssSVObs&)>& fn) {
  for (GnssSVObsList& l : obsMap) {
    l.Range([&](GnssSVObs& obs) { return fn(l.NaviSys, obs); });
  }
}

void GnssSVEpoch::RangeAll(const std::function<bool(uint8_t, uint16_t, GnssSVObs&)>& fn) {
  for (GnssSVObsList& l : obsMap) {
    l.Range([&](GnssSVObs& obs) { return fn(l.NaviSys, obs.Satid, obs); });
  }
}

void GnssSVEpoch::RangeSys(uint8_t sys, const std::function<bool(GnssSVObs&)>& fn) {
  if (validSys(sys)) obsMap[sys - 1].Range(fn);
}

void GnssSVEpoch::forSlots(uint8_t sys, uint8_t from, uint8_t to,
                           const std::function<void(GnssSVObs&)>& fn) {
  // An operation on a single slot passes it as both from and to, as PhaseCheckShift does. The
  // slots are only validated here; fn captures them itself.
  if (!validSys(sys) || !ValidSvSlot(from) || !ValidSvSlot(to)) return;
  for (auto& rec : obsMap[sys - 1].lst) fn(*rec);
}

void GnssSVEpoch::CopySig(uint8_t sys, uint8_t from, uint8_t to) {
  forSlots(sys, from, to, [&](GnssSVObs& obs) { obs.CopySig(from, to); });
}

void GnssSVEpoch::MoveSig(uint8_t sys, uint8_t from, uint8_t to) {
  forSlots(sys, from, to, [&](GnssSVObs& obs) {
    // The copy has to come first, or the target would receive an emptied slot. With from equal to
    // to, CopySig does nothing and EmptySig still clears the slot.
    obs.CopySig(from, to);
    obs.EmptySig(from);
  });
}

bool GnssSVEpoch::SignalExists(uint8_t sys, uint8_t slot) const {
  if (!validSys(sys) || !ValidSvSlot(slot)) return false;
  for (const auto& rec : obsMap[sys - 1].lst) {
    if (rec->IsSignalValidIdx(slot - 1)) return true;
  }
  return false;
}

void GnssSVEpoch::PhaseCheckShift(uint8_t sys, uint8_t slot, double shift) {
  forSlots(sys, slot, slot, [&](GnssSVObs& obs) {
    // The test keeps the shift away from slots without data, where it would turn a phase of 0 into
    // a value and make the slot look filled.
    if (obs.IsSignalValidIdx(slot - 1)) obs.EditSlotAt(slot - 1).PhV += shift;
  });
}

}  // namespace gnss
