/*
 * Stores a satellite's signals as small differences from a shared rough range and rate, and adds
 * the rough part back when they are read. Order matters: SetPsPng fixes RoughRR on a cleared
 * record, and the phase setters subtract it, so pseudoranges come first. Satid and GloChannel must
 * be set before phases, as they select the wavelength and the stored cycle offset, and RoughPRR
 * before rates. Changing a rough value later shifts the signals already stored against it.
 * Comparison and the full-value dumps read through the same getters.
 */
#include "hux/goutils/gnss/raw_obs_sat.h"

#include <cmath>
#include <cstring>

#include "corekit/format.h"
#include "hux/goutils/gnss/msm_values.h"
#include "hux/goutils/gnss/navi_sys.h"
#include "hux/goutils/gnss/obs_vars.h"
#include "hux/goutils/gnss/rinex_text.h"
#include "hux/goutils/gnss/signal_tables.h"

namespace gnss {
namespace {

bool SigOk(uint8_t sig) { return sig >= 1 && sig <= 32; }

double RoundTo(double v, double scale) { return std::round(v * scale) / scale; }

// A frequency that is not positive becomes wavelength 0, which the phase code tests for before it
// divides. 1575.42 MHz gives about 0.1903 m.
double CarrierWaveLength(uint8_t sys, uint8_t sig, uint8_t prn, int8_t gloChannel) {
  const double f = GetSigFreq(sys, sig, prn, gloChannel);
  return f > 0 ? SpeedOfLight / f : 0;
}

}  // namespace

// Rounding the quotient to four decimals first moves values just under a half up to it. SetPsPng
// rounds once, so in that narrow band the two pick neighbouring multiples.
double CalcuRoughRR_V1(double psrng) {
  const double a = RoundTo(psrng, 10000);
  const double b = RoundTo(a / RoughRangeUnit, 10000);
  return std::round(b) * RoughRangeUnit;
}

std::unique_ptr<RtcmRawObsSat> NewRtcmRawObsSat() { return std::make_unique<RtcmRawObsSat>(); }

void RtcmRawObsSat::Reset() {
  Satid = 0;
  RoughRR = 0;
  RoughPRR = 0;
  BitFlag = 0;
  GloChannel = NoGloChannel;
  // Zero, not NoPsRng or NoPhRng, is what makes a slot absent: the markers are not 0, so IsValid
  // still counts a slot that holds one.
  std::memset(PsRngV, 0, sizeof(PsRngV));
  std::memset(PhRngV, 0, sizeof(PhRngV));
  std::memset(PhaRR, 0, sizeof(PhaRR));
  std::memset(LkTV, 0, sizeof(LkTV));
  std::memset(HalfAmb, 0, sizeof(HalfAmb));
  std::memset(Cnr, 0, sizeof(Cnr));
}

void RtcmRawObsSat::EmptySigValues(uint8_t sig) {
  if (!SigOk(sig)) return;
  const int i = sig - 1;
  PsRngV[i] = 0;
  PhRngV[i] = 0;
  PhaRR[i] = 0;
  Cnr[i] = 0;
  HalfAmb[i] = 0;
  LkTV[i] = 0;
}

std::vector<uint8_t> RtcmRawObsSat::ExtractSigs() const {
  std::vector<uint8_t> out;
  out.reserve(32);
  for (int i = 0; i < 32; ++i) {
    if (IsValid(i)) out.push_back(static_cast<uint8_t>(i + 1));
  }
  return out;
}

// Signal 1 lands on bit 31 and signal 32 on bit 0, so signal 2 adds 0x40000000. Bits already in
// mask stay, which lets a caller gather several satellites into one mask.
uint32_t RtcmRawObsSat::FillSignMask(uint32_t mask) const {
  for (int i = 0; i < 32; ++i) {
    if (IsValid(i)) mask |= uint32_t{1} << (31 - i);
  }
  return mask;
}

// Slots without a value are skipped, so call this after the signals have been stored.
void RtcmRawObsSat::SetLockTV(uint16_t v) {
  for (int i = 0; i < 32; ++i) {
    if (IsValid(i)) LkTV[i] = v;
  }
}

void RtcmRawObsSat::SetSigLockTV(uint8_t sig, uint16_t v) {
  if (SigOk(sig)) LkTV[sig - 1] = v;
}

void RtcmRawObsSat::SetSigLLI(uint8_t sig, uint8_t v) {
  if (SigOk(sig)) LLI[sig - 1] = v;
}

void RtcmRawObsSat::SetCnr(uint8_t sig, float v) {
  if (SigOk(sig)) Cnr[sig - 1] = v;
}

void RtcmRawObsSat::SetPsPng(uint8_t sig, double psrng) {
  if (!SigOk(sig)) return;
  // 20000000 m is 68313.93 units, so RoughRR becomes 68314 units or 20000021.461 m, and the fine
  // value is -21.461 m. A first pseudorange of 0 leaves RoughRR unset for the next one.
  if (RoughRR == 0) RoughRR = std::round(psrng / RoughRangeUnit) * RoughRangeUnit;
  double& v = PsRngV[sig - 1];
  // The comparison is negated so that a NaN difference also ends up as none.
  if (psrng == 0 || !(std::fabs(psrng - RoughRR) <= MaxFinePsRng)) {
    v = NoPsRng;
  } else {
    v = psrng - RoughRR;
  }
}

// A slot still at 0 reads as RoughRR itself, not as 0, so check IsValid before trusting the
// result.
double RtcmRawObsSat::GetPsPng(uint8_t sig) const {
  if (!SigOk(sig) || PsRngV[sig - 1] == NoPsRng) return 0;
  return PsRngV[sig - 1] + RoughRR;
}

void RtcmRawObsSat::SetPhPngEx(uint8_t sys, uint8_t sig, double cycles, uint8_t& lli, RtcmObsVars* offsets,
                               double wl) {
  if (!SigOk(sig)) return;
  double& v = PhRngV[sig - 1];
  // Leaves the stored offset alone and keeps the divisions by wl below from seeing 0.
  if (wl == 0) {
    v = NoPhRng;
    return;
  }
  if (cycles == 0) {
    // An offset no real phase is near: the next phase picks a new one.
    if (offsets != nullptr) offsets->SetCp(sys, Satid, sig, std::round(NoPhRng / wl) * wl);
    v = NoPhRng;
    return;
  }
  // Without offsets this difference is stored whole, however large it is.
  double d = cycles * wl - RoughRR;
  if (offsets != nullptr) {
    double f = offsets->GetCp(sys, Satid, sig);
    // With wl 0.19, a difference of 5000 m and a stored offset of 0, the offset becomes 26316
    // cycles or 5000.04 m and the fine phase -0.04 m. A later 5500 m is 499.96 m away and keeps
    // it. Whole cycles leave the fraction of the phase intact; lli tells the caller that the count
    // jumped.
    if (lli == 1 || std::fabs(d - f) > MaxFinePhRng) {
      f = std::round(d / wl) * wl;
      offsets->SetCp(sys, Satid, sig, f);
      lli = 1;
    }
    d -= f;
  }
  v = d;
}

void RtcmRawObsSat::SetPhPng(uint8_t sys, uint8_t sig, double cycles, uint8_t& lli, RtcmObsVars* offsets,
                             const WaveLengthFunc& wlFunc) {
  double wl = wlFunc ? wlFunc(sys, Satid, sig) : 0;
  if (wl == 0) wl = CarrierWaveLength(sys, sig, Satid, GloChannel);
  SetPhPngEx(sys, sig, cycles, lli, offsets, wl);
}

// Divides by the carrier's wavelength even if SetPhPng was given another by wlFunc, so the cycles
// match what was stored only when the two agree.
double RtcmRawObsSat::GetPhPng(uint8_t sys, uint8_t sig) const {
  if (!SigOk(sig) || PhRngV[sig - 1] == NoPhRng) return 0;
  const double wl = CarrierWaveLength(sys, sig, Satid, GloChannel);
  return wl == 0 ? 0 : (PhRngV[sig - 1] + RoughRR) / wl;
}

void RtcmRawObsSat::SetPhRR(uint8_t, uint8_t sig, double v) {
  if (!SigOk(sig)) return;
  // With RoughPRR 100, a rate of 100.01234 is 123.4 counts, stored as 123 and read back as
  // 100.0123. The range check comes before the cast, as a larger count would not fit int16_t; NaN
  // fails it too and becomes InvalidDF404.
  const double count = std::round((v - RoughPRR) / Df404Unit);
  // The 15-bit field holds -16383 to 16383; beyond it the rate is unknown.
  PhaRR[sig - 1] = std::fabs(count) <= 16383 ? static_cast<int16_t>(count) : static_cast<int16_t>(InvalidDF404);
}

double RtcmRawObsSat::GetPhRR(uint8_t, uint8_t sig) const {
  if (!SigOk(sig) || PhaRR[sig - 1] == InvalidDF404) return 0;
  return RoughPRR + PhaRR[sig - 1] * Df404Unit;
}

GnssObsSign RtcmRawObsSat::GetObsSign(uint8_t sys, int slot) const {
  GnssObsSign s;
  WriteObsSign(sys, slot, s);
  return s;
}

// A slot outside 0 to 31 leaves sign untouched, so GetObsSign then returns a default one.
void RtcmRawObsSat::WriteObsSign(uint8_t sys, int slot, GnssObsSign& sign) const {
  if (slot < 0 || slot > 31) return;
  const auto sig = static_cast<uint8_t>(slot + 1);
  sign.NaviSys = sys;
  sign.SatId = Satid;
  sign.SigId = std::string(SigiRinexCode(sys, sig));
  sign.PsRng = GetPsPng(sig);
  sign.PhRng = GetPhPng(sys, sig);
  sign.LkT = LkTV[slot];
  sign.HalfAmb = HalfAmb[slot];
  sign.Cnr = Cnr[slot];
}

bool RtcmRawObsSat::Compare(uint8_t sys, const RtcmRawObsSat& other,
                            const std::function<bool(const GnssObsSign&, const GnssObsSign&)>& cb) const {
  bool last = false;
  GnssObsSign a, b;
  for (int i = 0; i < 32; ++i) {
    if (!IsValid(i)) continue;
    WriteObsSign(sys, i, a);
    // A signal that other lacks is still passed to cb, with other's RoughRR as its pseudorange.
    // Signals present only in other are not visited.
    other.WriteObsSign(sys, i, b);
    last = cb(a, b);
    if (!last) break;
  }
  return last;
}

namespace {

// The common dump line; ranges writes the pseudorange and phase of a slot.
template <class Ranges>
void PrintLine(const RtcmRawObsSat& r, uint8_t sys, utils::BytesBuilder& b, Ranges ranges) {
  if (sys == 0) return;
  b.AppendStr(GetPrnStrCode(r.Satid, sys)).AppendStr("\t");
  b.Appendf("RoughR %s\t", RinexFormatFloat(r.RoughRR));
  for (int i = 0; i < 32; ++i) {
    if (!r.IsValid(i)) continue;
    b.AppendStr(SigTextCode(sys, static_cast<uint8_t>(i + 1))).AppendStr("\t");
    // Runs in the middle of the line, so the callback must append to the same builder b.
    ranges(i);
    b.AppendFixedStr(corekit::Sprintf("%d", r.LkTV[i]), 10, " ");
    b.AppendFixedStr(corekit::Sprintf("%d", r.HalfAmb[i]), 10, " ");
    b.Appendf("%.2f", r.Cnr[i]);
  }
  b.AppendStr("\n");
}

}  // namespace

void RtcmRawObsSat::PrintRaw(uint8_t sys, utils::BytesBuilder& b) const {
  PrintLine(*this, sys, b, [&](int i) {
    b.AppendFixedStr(corekit::Sprintf("%.4f", PsRngV[i]), 14, " ");
    b.AppendFixedStr(corekit::Sprintf("%.4f", PhRngV[i]), 14, " ");
  });
}

void RtcmRawObsSat::Print(uint8_t sys, utils::BytesBuilder& b) const {
  PrintLine(*this, sys, b, [&](int i) {
    const auto sig = static_cast<uint8_t>(i + 1);
    b.AppendStr(RinexFormatFloat(GetPsPng(sig))).AppendStr(RinexFormatFloat(GetPhPng(sys, sig)));
  });
}

void RtcmRawObsSat::PrintWithRaw(uint8_t sys, utils::BytesBuilder& b) const {
  if (sys == 0) return;
  b.AppendStr(GetPrnStrCode(Satid, sys)).AppendStr("\t");
  b.AppendStr(" RR ").Appendf_PrefixFixed(14, " ", "%.4f ", RoughRR);
  b.AppendStr(" PRR ").Appendf_PrefixFixed(6, " ", "%d ", RoughPRR);
  for (int i = 0; i < 32; ++i) {
    if (!IsValid(i)) continue;
    const auto sig = static_cast<uint8_t>(i + 1);
    b.Appendf("%s(%.2d)\t", SigTextCode(sys, sig), sig);
    b.AppendStr(RinexFormatFloat(GetPsPng(sig))).AppendFixedStr(corekit::Sprintf("(%.4f)", PsRngV[i]), 14, " ");
    b.AppendStr(RinexFormatFloat(GetPhPng(sys, sig)))
        .AppendFixedStr(corekit::Sprintf("(%.4f)", PhRngV[i]), 14, " ");
    b.AppendFixedStr(corekit::Sprintf("%d ", LkTV[i]), 10, " ");
    b.AppendFixedStr(corekit::Sprintf("%d ", HalfAmb[i]), 5, " ");
    b.AppendFixedStr(corekit::Sprintf("%.4f ", Cnr[i]), 5, " ");
    // A missing rate prints as 0 here, while the count in brackets shows the -16384 marker.
    const double rate = GetPhRR(sys, sig);
    b.Appendf_PrefixFixed(14, " ", "%.6f ", rate);
    b.Appendf_PrefixFixed(8, " ", "(%d) ", PhaRR[i]);
    b.Appendf_PrefixFixed(14, " ", "%.4f ", rate);
  }
  b.AppendStr("\n");
}

}  // namespace gnss
