/*
 * Keeps the observations of one satellite system in 64 slots indexed by PRN, and answers the
 * questions an MSM encoder asks: which satellites, signals and cells exist, and how many fit into
 * one message. Records come from a shared pool, are filled from a decoded message or a GnssYObs,
 * and go back to the pool on Clean. The queries count a slot only when it holds a record with a
 * nonzero Satid, so an allocated record alone does not make a satellite present.
 */
#include "hux/goutils/gnss/raw_msm_obs.h"

#include <algorithm>
#include <cmath>

#include "corekit/format.h"
#include "corekit/immortal.h"
#include "hux/goutils/gnss/gnss_time.h"
#include "hux/goutils/gnss/msm_header.h"
#include "hux/goutils/gnss/msm_values.h"
#include "hux/goutils/gnss/raw_obs_pool.h"
#include "hux/goutils/gnss/rtcm_raw_msm.h"
#include "hux/goutils/gnss/yobs.h"

namespace gnss {
namespace {

bool PrnOk(int prn) { return prn >= 1 && prn <= 64; }

// Ids outside 1 to 32 are dropped, as they have no bit in the mask.
uint32_t SigListMask(std::span<const uint8_t> sigs) {
  uint32_t m = 0;
  for (uint8_t s : sigs) {
    if (s >= 1 && s <= 32) m |= SigBit(s);
  }
  return m;
}

}  // namespace

RtcmRawMsmObs::~RtcmRawMsmObs() { Clean(); }

// Allocates on first use and returns null only for a PRN outside 1 to 64. Satid is not set here;
// the caller has to do it before the satellite counts as present.
RtcmRawObsSat* RtcmRawMsmObs::CheckGetSatObs(uint8_t prn) {
  if (!PrnOk(prn)) return nullptr;
  std::unique_ptr<RtcmRawObsSat>& slot = SatObs[prn - 1];
  if (!slot) slot = DefaultRtcmRawObsSatPool().Get();
  return slot.get();
}

RtcmRawObsSat* RtcmRawMsmObs::GetSatObs(uint8_t prn) const { return PrnOk(prn) ? SatObs[prn - 1].get() : nullptr; }

const RtcmRawObsSat* RtcmRawMsmObs::InSet(int prn) const {
  if (!PrnOk(prn)) return nullptr;
  const RtcmRawObsSat* r = SatObs[prn - 1].get();
  return r != nullptr && r->Satid != 0 ? r : nullptr;
}

void RtcmRawMsmObs::ResetObs(uint8_t prn) {
  if (RtcmRawObsSat* r = GetSatObs(prn)) r->Reset();
}

// Resets the records but keeps them in their slots for the next epoch, whereas Clean hands them to
// the pool.
void RtcmRawMsmObs::Reset() {
  Header.NaviSys = 0;
  for (auto& r : SatObs) {
    if (r) r->Reset();
  }
}

void RtcmRawMsmObs::Clean() {
  Header.NaviSys = 0;
  RtcmRawObsSatPool& pool = DefaultRtcmRawObsSatPool();
  for (auto& r : SatObs) {
    if (r) pool.Put(std::move(r));
  }
}

void RtcmRawMsmObs::DelSats(int start, int end) {
  if (start <= 0) start = 1;
  // An end that is unset, below start or above 64 means 64: (0, 0) resets all satellites, (10, 5)
  // resets 10 to 64.
  if (end <= 0 || end < start || end > 64) end = 64;
  for (int p = start; p <= end; ++p) ResetObs(static_cast<uint8_t>(p));
}

void RtcmRawMsmObs::DelSatsEx(std::span<const uint8_t> prns) {
  for (uint8_t p : prns) ResetObs(p);
}

std::vector<uint8_t> RtcmRawMsmObs::ExtractSats() const {
  std::vector<uint8_t> out;
  for (const auto& r : SatObs) {
    if (r && r->Satid != 0) out.push_back(r->Satid);
  }
  return out;
}

int RtcmRawMsmObs::GetSatsN() const {
  int n = 0;
  for (const auto& r : SatObs) n += (r && r->Satid != 0) ? 1 : 0;
  return n;
}

uint32_t RtcmRawMsmObs::ExtractSignMask() const {
  uint32_t m = 0;
  for (const auto& r : SatObs) {
    if (r && r->Satid != 0) m = r->FillSignMask(m);
  }
  return m;
}

// The size of the full grid, satellites times signals, not the number of signals present. The
// 64-cell limit applies to this product.
int RtcmRawMsmObs::GetCellN() const { return PopCount(ExtractSignMask()) * GetSatsN(); }

uint32_t RtcmRawMsmObs::MakeSigMask(uint64_t satMask, uint32_t sigMask) const {
  uint8_t prns[64];
  uint32_t m = 0;
  for (int k = 0, n = MaskSats(satMask, prns); k < n; ++k) {
    if (const RtcmRawObsSat* r = InSet(prns[k])) m = r->FillSignMask(m);
  }
  return m & sigMask;
}

// Returns the number of present cells and their mask. With 2 satellites and 3 signals the first
// satellite owns bits 5 to 3 and the second bits 2 to 0. In a grid above 64 cells the leading
// positions have no bit and are left out of mask and count.
std::pair<int, uint64_t> RtcmRawMsmObs::ExtractCellMask(uint64_t satMask, uint32_t sigMask) const {
  uint8_t prns[64], sigs[32];
  const int satN = MaskSats(satMask, prns), sigN = MaskSigs(sigMask, sigs);
  int count = 0;
  uint64_t mask = 0;
  int c = satN * sigN - 1;
  // Every satellite of the mask owns SigN cell positions, present or not.
  for (int k = 0; k < satN; ++k, c -= sigN) {
    const RtcmRawObsSat* r = InSet(prns[k]);
    if (r == nullptr) continue;
    for (int m = 0; m < sigN; ++m) {
      const int bit = c - m;
      if (bit < 0 || bit > 63 || !r->IsValid(sigs[m] - 1)) continue;
      mask |= uint64_t{1} << bit;
      ++count;
    }
  }
  return {count, mask};
}

namespace {

// The walk shared by both packing rules: take(record) returns the signal
// bits the satellite brings, or nothing when it is to be skipped.
template <class Take>
MsmPack Pack(const RtcmRawMsmObs& set, int start, int end, int max, uint32_t fixed, Take take) {
  // Satellites are taken in PRN order until the grid would pass MsmMaxCells. A start of 0 or less
  // gives no satellites, just the fixed signals.
  MsmPack out;
  out.SigMask = fixed;
  if (start <= 0) return out;
  uint32_t mask = fixed;
  int e = 0;
  for (int p = start; p <= 64; ++p) {
    const RtcmRawObsSat* r = set.InSet(p);
    if (r == nullptr) continue;
    if (end != 0 && r->Satid > end) break;
    bool skip = false;
    // The enlarged mask is tried before it is kept. With 7 satellites and 8 signals packed, an
    // eighth that brings a ninth signal would need 72 cells, so the walk stops with the 8-signal
    // mask and LastId at the seventh.
    const uint32_t grown = mask | take(*r, &skip);
    if (skip) continue;
    ++e;
    if (e * PopCount(grown) > MsmMaxCells) break;
    mask = grown;
    out.SigMask = mask;
    out.SigN = PopCount(mask);
    out.LastId = r->Satid;
    out.Sats.push_back(r->Satid);
    if (max != 0 && e >= max) break;
  }
  return out;
}

}  // namespace

// An empty whiteList allows all signals. The fixed signals enter the mask from the start and use
// up cells even where no satellite has them. A satellite without an allowed signal is still
// packed, unlike in ExtractMsmPackEx.
MsmPack RtcmRawMsmObs::ExtractMsmPack(int start, int end, int max, std::span<const uint8_t> whiteList,
                                      std::span<const uint8_t> fixed) const {
  const uint32_t allowed = whiteList.empty() ? ~uint32_t{0} : SigListMask(whiteList);
  return Pack(*this, start, end, max, SigListMask(fixed),
              [&](const RtcmRawObsSat& r, bool*) { return r.FillSignMask(0) & allowed; });
}

MsmPack RtcmRawMsmObs::ExtractMsmPackEx(int start, int end, int max,
                                        const std::function<bool(uint8_t, uint8_t)>& filter) const {
  return Pack(*this, start, end, max, 0, [&](const RtcmRawObsSat& r, bool* skip) {
    uint32_t bits = 0;
    for (int i = 0; i < 32; ++i) {
      if (r.IsValid(i) && filter(r.Satid, static_cast<uint8_t>(i + 1))) bits |= SigBit(i + 1);
    }
    *skip = bits == 0;
    return bits;
  });
}

// Applies the same cell limit as Pack to the whole set and returns the last PRN that fits, or 0
// for an empty set.
uint8_t RtcmRawMsmObs::GetEndPrn() const {
  uint32_t sigs = 0;
  int walked = 0;
  uint8_t last = 0;
  for (const auto& r : SatObs) {
    if (!r || r->Satid == 0) continue;
    sigs = r->FillSignMask(sigs);
    if (++walked * PopCount(sigs) > MsmMaxCells) break;
    last = r->Satid;
  }
  return last;
}

bool RtcmRawMsmObs::ExistsObs(int start) const {
  if (start <= 0) return false;
  for (int p = start; p <= 64; ++p) {
    const RtcmRawObsSat* r = InSet(p);
    if (r != nullptr && r->FillSignMask(0) != 0) return true;
  }
  return false;
}

int RtcmRawMsmObs::ExistsCount(uint64_t satMask, uint32_t sigMask, int start, int end) const {
  if (start <= 0) return 0;
  if (end <= 0 || end > 64) end = 64;
  int n = 0;
  for (int p = start; p <= end; ++p) {
    const RtcmRawObsSat* r = InSet(p);
    // A zero satMask or sigMask means no restriction, not an empty selection.
    if (r == nullptr || (satMask != 0 && !(satMask & SatBit(p)))) continue;
    const uint32_t present = r->FillSignMask(0);
    if (sigMask == 0 ? present != 0 : (present & sigMask) != 0) ++n;
  }
  return n;
}

void RtcmRawMsmObs::PhaseCheckShift(uint8_t sig, double cycles) {
  if (sig < 1 || sig > 32) return;
  for (auto& r : SatObs) {
    // 0 marks a missing value; shifting it would turn an absent phase into a false one.
    if (!r || r->Satid == 0 || r->PsRngV[sig - 1] == 0 || r->PhRngV[sig - 1] == 0) continue;
    uint8_t scratch = 0;
    r->SetPhPng(Header.NaviSys, sig, r->GetPhPng(Header.NaviSys, sig) + cycles, scratch, nullptr, nullptr);
  }
}

// Fills signal a from b only where a has no pseudorange and b has one, so existing values of a
// win. With clear set, b is emptied on each present satellite, whether or not it was copied.
void RtcmRawMsmObs::MergeSig(uint8_t a, uint8_t b, bool clear, double cycles) {
  if (a < 1 || a > 32 || b < 1 || b > 32) return;
  const uint8_t sys = Header.NaviSys;
  for (auto& r : SatObs) {
    if (!r || r->Satid == 0) continue;
    if (r->PsRngV[a - 1] == 0 && r->PsRngV[b - 1] != 0) {
      r->SetPsPng(a, r->GetPsPng(b));
      uint8_t scratch = 0;
      r->SetPhPng(sys, a, r->GetPhPng(sys, b) + cycles, scratch, nullptr, nullptr);
      r->LkTV[a - 1] = r->LkTV[b - 1];
      r->Cnr[a - 1] = r->Cnr[b - 1];
      r->HalfAmb[a - 1] = r->HalfAmb[b - 1];
    }
    if (clear) r->EmptySigValues(b);
  }
}

std::string RtcmRawMsmObs::SetLockTV(uint16_t v) {
  for (auto& r : SatObs) {
    if (r && r->Satid != 0) r->SetLockTV(v);
  }
  return "";
}

corekit::Time RtcmRawMsmObs::GetMsgTime(const corekit::Time& ref) const { return TOW2Time(ref, Header.TOW); }

void RtcmRawMsmObs::WriteString(utils::BytesBuilder& b) const {
  for (const auto& r : SatObs) {
    if (r && r->Satid != 0) r->Print(Header.NaviSys, b);
  }
}

std::string RtcmRawMsmObs::Print() const {
  utils::BytesBuilder b;
  WriteString(b);
  return b.String();
}

void RtcmRawMsmObs::WriteDetailWithRaw(utils::BytesBuilder& b) const {
  for (const auto& r : SatObs) {
    if (r && r->Satid != 0) r->PrintWithRaw(Header.NaviSys, b);
  }
}

std::string RtcmRawMsmObs::PrintWithRaw() const {
  utils::BytesBuilder b;
  WriteDetailWithRaw(b);
  return b.String();
}

// Walks this set's satellites only; one that exists just in other is not reported. The walk ends
// at the first false, and the result is that of the last comparison, so an empty set returns
// false.
bool RtcmRawMsmObs::Compare(const RtcmRawMsmObs& other,
                            const std::function<bool(const GnssObsSign&, const GnssObsSign&)>& cb) const {
  static const RtcmRawObsSat& kEmpty = corekit::Immortal<RtcmRawObsSat>();
  bool last = false;
  for (size_t i = 0; i < SatObs.size(); ++i) {
    const RtcmRawObsSat* r = SatObs[i].get();
    if (r == nullptr || r->Satid == 0) continue;
    const RtcmRawObsSat* o = other.SatObs[i] ? other.SatObs[i].get() : &kEmpty;
    last = r->Compare(Header.NaviSys, *o, cb);
    if (!last) break;
  }
  return last;
}

void RtcmRawMsmObs::CopyFromMsm(RtcmRawMsm& msg) {
  // Copied first, so that WriteToObs already finds the set's header filled.
  Header.CopyInfoFrom(msg.GetHeader());
  msg.WriteToObs(*this);
}

namespace {

// A pseudorange further than this from the rough range is left out: the
// fine field cannot carry it.
constexpr double kYObsMaxFine = 292;

double FirstPsRng(const GnssYObs& obs) {
  for (double ps : obs.PsRngV) {
    if (ps != 0) return ps;
  }
  return 0;
}

}  // namespace

// Adds one satellite's signals to the set. The rough range must be known first, because each
// signal is stored relative to it; without one the call returns an error. A satellite not yet
// present becomes so with its first accepted signal.
corekit::Error RtcmRawMsmObs::CopyFromYObs(GnssYObs& obs, RtcmObsVars* vars, uint8_t msmType) {
  if (obs.Satid == 0) return {};
  Header.NaviSys = obs.NaviSys;
  RtcmRawObsSat* r = CheckGetSatObs(obs.Satid);
  if (r == nullptr) return {};
  r->RoughRR = obs.RoughR != 0 ? obs.RoughR : CalcuRoughRR_V1(FirstPsRng(obs));
  if (r->RoughRR == 0) return corekit::Errorf("计算粗略范围值异常, 伪距列表:[%s]", obs.GetPsRngString());
  for (int i = 0; i < 32; ++i) {
    const double ps = obs.PsRngV[i];
    // A signal with phase but no pseudorange has ps = 0, so its distance is the whole rough range
    // and it is left out as well.
    if ((ps == 0 && obs.PhRngV[i] == 0) || std::fabs(ps - r->RoughRR) > kYObsMaxFine) continue;
    const uint8_t sig = static_cast<uint8_t>(i + 1);
    if (r->Satid == 0) r->Satid = obs.Satid;
    r->MsmType = msmType;
    r->SetPsPng(sig, ps);
    r->SetPhPng(obs.NaviSys, sig, obs.PhRngV[i], obs.LLI[i], vars, nullptr);
    r->Cnr[i] = obs.Cnr[i];
    // The indicator scale depends on the message type: 100 ms is 82 for MSM7 and 2 for the others.
    r->LkTV[i] = msmType == 7 ? LockTime2IndicatorMsm7(obs.LkT[i]) : LockTime2Indicator(obs.LkT[i]);
    r->LLI[i] = obs.LLI[i];
  }
  return {};
}

}  // namespace gnss
