/*
 * Holds one satellite's signals compactly: at_ has an entry per slot, 0 while the slot was never
 * set, and vals_ keeps the values of the used_ slots that were. Reads go through SlotAt and writes
 * through EditSlotAt, both taking an index from 0, while the slot numbers of the public methods
 * start at 1. Signals passed to callers are copies, so changing them does not alter the record.
 */
#include "hux/goutils/gnss/gnss_sv_obs.h"

#include <algorithm>
#include <cstring>

#include "hux/goutils/gnss/gnss_sv_codes.h"

namespace gnss {
void GnssSVObs::Clear() {
  NaviSys = 0;
  Satid = 0;
  RoughPRR = 0;
  GloChannel = NoGloChannel;
  RoughR = 0;
  // With used_ and at_ at 0 every slot counts as never set, so vals_ need not be wiped.
  used_ = 0;
  std::memset(at_, 0, sizeof at_);
}

// Fills only what the readers have in common. LLI, HalfAmb and SigCode are left as they were, and
// each caller sets those it offers.
void GnssSVObs::fillSignal(int idx, GnssSVSignal& sig) const {
  const GnssSVObsSlot& v = SlotAt(idx);
  sig.NaviSys = NaviSys;
  sig.SatId = Satid;
  sig.SigId = static_cast<uint8_t>(idx + 1);
  sig.PsV = v.PsV;
  sig.PhV = v.PhV;
  sig.Doppler = v.Doppler;
  sig.Cnr = v.Cnr;
  sig.LkT = v.LkT;
}

void GnssSVObs::RangeSignal(const std::function<bool(GnssSVSignal&)>& fn) const {
  // One object serves the whole walk, so fn has to copy what it wants to keep. The code and LLI
  // are reset on each turn because fn may have changed them.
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
    // A fresh object each turn, because it is moved into fn.
    GnssSVSignal sig;
    fillSignal(i, sig);
    sig.LLI = SlotAt(i).LLI;
    sig.HalfAmb = SlotAt(i).HalfAmb;
    sig.SigCode = GnssSvSigId2Code(NaviSys, sig.SigId);
    if (!fn(std::move(sig))) return;
  }
}

std::optional<GnssSVSignal> GnssSVObs::GetSingal(std::string_view code) const {
  std::optional<GnssSVSignal> found;
  RangeSignalCopy([&](GnssSVSignal sig) {
    // True continues the walk and false ends it, so the first slot with this code wins. Slots
    // without data are not visited.
    if (sig.SigCode != code) return true;
    found = std::move(sig);
    return false;
  });
  return found;
}

void GnssSVObs::GetSignalBySigID(uint8_t slot, GnssSVSignal& sig) const {
  if (!ValidSvSlot(slot)) return;
  fillSignal(slot - 1, sig);
  sig.LLI = SlotAt(slot - 1).LLI;
}

void GnssSVObs::SetSignal(const GnssSVSignal& sig) {
  if (!ValidSvSlot(sig.SigId)) return;
  GnssSVObsSlot& v = EditSlotAt(sig.SigId - 1);
  v.PsV = sig.PsV;
  v.PhV = sig.PhV;
  v.Doppler = sig.Doppler;
  v.Cnr = sig.Cnr;
  v.LkT = sig.LkT;
  v.LLI = sig.LLI;
  v.HalfAmb = sig.HalfAmb;
}

void GnssSVObs::CopyFrom(const GnssSVObs& src) {
  if (&src == this) return;
  NaviSys = src.NaviSys;
  Satid = src.Satid;
  GloChannel = src.GloChannel;
  RoughR = src.RoughR;
  used_ = src.used_;
  std::memcpy(at_, src.at_, sizeof at_);
  // Only the entries in use are copied, so used_ has to be assigned before this line. They keep
  // their positions, which is why at_ can be copied unchanged.
  std::copy_n(src.vals_, used_, vals_);
}

void GnssSVObs::CopySig(uint8_t from, uint8_t to) {
  if (!ValidSvSlot(from) || !ValidSvSlot(to) || from == to) return;
  // A slot never set reads all 0 and may stay unset.
  if (at_[from - 1] == 0 && at_[to - 1] == 0) return;
  // If only the from slot was never set, its zeros overwrite the target.
  EditSlotAt(to - 1) = SlotAt(from - 1);
}

void GnssSVObs::EmptySig(uint8_t slot) {
  if (ValidSvSlot(slot) && at_[slot - 1] != 0) EditSlotAt(slot - 1) = GnssSVObsSlot{};
}

bool GnssSVObs::IsValid() const {
  for (int i = 0; i < SvSlots; i++) {
    if (IsSignalValidIdx(i)) return true;
  }
  return false;
}

std::string GnssSVObs::GetPrnCode() const { return GetGnssSvPrnCode(NaviSys, Satid); }

}  // namespace gnss
