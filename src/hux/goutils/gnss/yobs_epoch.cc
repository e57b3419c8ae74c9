/*
 * Keeps the satellites of one epoch in a fixed grid of owned records, system by row and PRN by
 * column. Writes go through CheckGetRawObs, which creates or revives a record, and most reads go
 * through RangeSys or present, which skip null and cleared ones. Clearing resets a record in place
 * and never frees it, so pointers handed out earlier stay valid while the epoch lives. Signal
 * edits for a whole system are a RangeSys walk that calls the record's own methods.
 */
#include "hux/goutils/gnss/yobs_epoch.h"

#include "hux/goutils/gnss/gnss_time.h"

namespace gnss {
namespace {

bool SysOk(uint8_t sys) { return sys >= 1 && sys <= GnssYObsEpoch::SysRows; }
bool PrnOk(uint8_t prn) { return prn >= 1 && prn <= 64; }
bool SigOk(uint8_t sig) { return sig >= 1 && sig <= 32; }
// Both states of an unused slot, never created and cleared, count as absent here.
bool Present(const GnssYObs* o) { return o != nullptr && o->Satid != 0; }

}  // namespace

GnssYObs* GnssYObsEpoch::present(uint8_t sys, uint8_t prn) const {
  if (!SysOk(sys) || !PrnOk(prn)) return nullptr;
  GnssYObs* o = Obs[sys - 1][prn - 1].get();
  return Present(o) ? o : nullptr;
}

void GnssYObsEpoch::Reset() {
  Week = 0;
  TOW = 0;
  for (auto& row : Obs) {
    for (auto& o : row) {
      if (o) o->Reset();
    }
  }
}

void GnssYObsEpoch::ResetRoughR() {
  Range([](uint8_t, GnssYObs& o) {
    o.RoughR = 0;
    return true;
  });
}

corekit::Time GnssYObsEpoch::GetGpsTime(const corekit::Time& ref) const {
  // Week 0 stands for unset, so the time of week is then resolved against ref.
  return Week != 0 ? TOW2TimeEx(Week, TOW) : TOW2Time(ref, TOW);
}

int64_t GnssYObsEpoch::StatNaviSatNum(uint8_t sys) const {
  int64_t n = 0;
  // An unknown system never reaches the callback, so its count is 0.
  RangeSys(sys, [&](GnssYObs&) {
    ++n;
    return true;
  });
  return n;
}

std::array<GnssYObs*, 64> GnssYObsEpoch::GetNaviObs(uint8_t sys) const {
  std::array<GnssYObs*, 64> row{};
  if (!SysOk(sys)) return row;
  for (int i = 0; i < 64; ++i) row[i] = Obs[sys - 1][i].get();
  return row;
}

void GnssYObsEpoch::CopyFrom(const GnssYObsEpoch& src) {
  TOW = src.TOW;
  Week = src.Week;
  ExternalClk = src.ExternalClk;
  ClkSteering = src.ClkSteering;
  IODS = src.IODS;
  SmoothingInterval = src.SmoothingInterval;
  SmoothingType = src.SmoothingType;
  StaID = src.StaID;
  for (int r = 0; r < SysRows; ++r) {
    for (int c = 0; c < 64; ++c) {
      const GnssYObs* s = src.Obs[r][c].get();
      std::unique_ptr<GnssYObs>& d = Obs[r][c];
      if (Present(s)) {
        // The slot is created if needed, then the whole record is overwritten, values and identity
        // alike. Both epochs keep records of their own.
        CheckGetRawObs(static_cast<uint8_t>(r + 1), static_cast<uint8_t>(c + 1))->CopyFrom(*s);
      } else if (d) {
        // A satellite the source lacks is cleared, not deleted, so its record can be reused.
        d->Reset();
      }
    }
  }
}

void GnssYObsEpoch::CopySig(uint8_t sys, uint8_t from, uint8_t to) {
  if (!SigOk(from) || !SigOk(to)) return;
  RangeSys(sys, [&](GnssYObs& o) {
    o.CopySig(from, to);
    return true;
  });
}

void GnssYObsEpoch::MoveSig(uint8_t sys, uint8_t from, uint8_t to) {
  // Both ids must be checked before the walk: with from 8 and to 40 the record's CopySig would do
  // nothing, yet EmptySig would still wipe slot 8.
  if (!SigOk(from) || !SigOk(to)) return;
  RangeSys(sys, [&](GnssYObs& o) {
    // Copying has to come before emptying, or the values would be lost.
    o.CopySig(from, to);
    o.EmptySig(from);
    return true;
  });
}

bool GnssYObsEpoch::SignalExists(uint8_t sys, uint8_t sig) const {
  if (!SigOk(sig)) return false;
  bool found = false;
  RangeSys(sys, [&](GnssYObs& o) {
    found = o.IsSignalValidIdx(sig - 1);
    // Stops at the first satellite that has the signal, which also keeps a later one from
    // overwriting found.
    return !found;
  });
  return found;
}

void GnssYObsEpoch::PhaseCheckShift(uint8_t sys, uint8_t sig, double shift) {
  if (!SigOk(sig)) return;
  RangeSys(sys, [&](GnssYObs& o) {
    if (o.IsSignalValidIdx(sig - 1)) o.PhRngV[sig - 1] += shift;
    return true;
  });
}

void GnssYObsEpoch::RangeAll(const std::function<bool(uint8_t, uint8_t, GnssYObs*)>& cb) const {
  for (uint8_t sys = 1; sys <= SysRows; ++sys) {
    for (uint8_t prn = 1; prn <= 64; ++prn) {
      // Leaves the PRN loop only; the next system still gets its turn.
      if (!cb(sys, prn, Obs[sys - 1][prn - 1].get())) break;
    }
  }
}

void GnssYObsEpoch::Range(const std::function<bool(uint8_t, GnssYObs&)>& cb) const {
  for (uint8_t sys = 1; sys <= SysRows; ++sys) {
    // A false from cb ends this RangeSys call, not the loop over systems.
    RangeSys(sys, [&](GnssYObs& o) { return cb(sys, o); });
  }
}

void GnssYObsEpoch::RangeSys(uint8_t sys, const std::function<bool(GnssYObs&)>& cb) const {
  if (!SysOk(sys)) return;
  for (const auto& o : Obs[sys - 1]) {
    // Presence is tested when the slot is reached, so a callback may clear the record it is given.
    if (Present(o.get()) && !cb(*o)) return;
  }
}

std::optional<YObsSignal> GnssYObsEpoch::GetSingal(uint8_t sys, uint8_t prn, std::string_view code) const {
  const GnssYObs* o = present(sys, prn);
  return o != nullptr ? o->GetSingal(code) : std::nullopt;
}

GnssYObs* GnssYObsEpoch::GetRawObs(uint8_t sys, uint8_t prn) const {
  return SysOk(sys) && PrnOk(prn) ? Obs[sys - 1][prn - 1].get() : nullptr;
}

GnssYObs* GnssYObsEpoch::CheckGetRawObs(uint8_t sys, uint8_t prn) {
  if (!SysOk(sys) || !PrnOk(prn)) return nullptr;
  std::unique_ptr<GnssYObs>& o = Obs[sys - 1][prn - 1];
  if (!o) o = std::make_unique<GnssYObs>();
  // Set on every call, which is what revives a cleared record. Values already in a present record
  // are kept.
  o->NaviSys = sys;
  o->Satid = prn;
  return o.get();
}

void GnssYObsEpoch::SetRoughR(uint8_t sys, uint8_t prn, double v) {
  // Storing a rough range alone makes the satellite present, even with no signal slot filled.
  if (GnssYObs* o = CheckGetRawObs(sys, prn)) o->RoughR = v;
}

void GnssYObsEpoch::SetObsSignal(const YObsSignal& s) {
  GnssYObs* o = CheckGetRawObs(s.NaviSys, s.SatId);
  if (o != nullptr) o->SetSignal(s);
}

void GnssYObsEpoch::DelNaviSys(uint8_t sys) { DelSats(sys, 0, 0); }

void GnssYObsEpoch::DelSats(uint8_t sys, uint8_t from, uint8_t to) {
  if (!SysOk(sys)) return;
  if (from == 0) from = 1;
  // Capping to at 64 keeps the index inside the row; a from above to, including one beyond 64,
  // runs no iteration.
  if (to == 0 || to > 64) to = 64;
  for (int prn = from; prn <= to; ++prn) {
    if (auto& o = Obs[sys - 1][prn - 1]) o->Reset();
  }
}

}  // namespace gnss
