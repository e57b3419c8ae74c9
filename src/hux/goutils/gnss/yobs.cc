/*
 * Implements the record of one satellite, whose 32 signal slots are parallel arrays indexed by
 * signal id - 1. Writers such as SetSignal, CopySig and EmptySig check the id and then touch the
 * same seven arrays, so a value added to one belongs in the others too. The readers go through
 * IsSignalValidIdx to find present slots and through fillSignal to gather the arrays into one
 * YObsSignal; lookup by code and the error text are built on those walks, while Write reads the
 * arrays directly.
 */
#include "hux/goutils/gnss/yobs.h"

#include "hux/goutils/gnss/msm_values.h"
#include "hux/goutils/gnss/navi_sys.h"
#include "hux/goutils/gnss/rinex_text.h"
#include "hux/goutils/gnss/signal_tables.h"

namespace gnss {
namespace {

bool SigOk(uint8_t sig) { return sig >= 1 && sig <= 32; }
bool IndexOk(int index) { return index >= 0 && index < 32; }

// GetWaveLength's Galileo band of a YObs band type: E5a and E5b carry
// types of their own in the YObs table.
uint8_t WaveBand(uint8_t sys, uint8_t type) {
  // Types 51 and 52 are remapped for Galileo alone; under another system the same numbers pass
  // through unchanged.
  if (sys != NaviSysGAL) return type;
  if (type == 51) return 2;
  if (type == 52) return 3;
  return type;
}

}  // namespace

std::string GnssYObs::GetPrnCode() const { return GetPrnStrCode(Satid, NaviSys); }

void GnssYObs::CopySig(uint8_t from, uint8_t to) {
  if (!SigOk(from) || !SigOk(to)) return;
  // Ids count from 1 and arrays from 0, so id 32 is element 31. Equal ids leave the slot as it
  // was.
  const int f = from - 1, t = to - 1;
  PsRngV[t] = PsRngV[f];
  PhRngV[t] = PhRngV[f];
  Doppler[t] = Doppler[f];
  LkT[t] = LkT[f];
  HalfAmb[t] = HalfAmb[f];
  Cnr[t] = Cnr[f];
  LLI[t] = LLI[f];
}

void GnssYObs::EmptySig(uint8_t sig) {
  if (!SigOk(sig)) return;
  const int i = sig - 1;
  PsRngV[i] = PhRngV[i] = Doppler[i] = 0;
  LkT[i] = 0;
  HalfAmb[i] = 0;
  Cnr[i] = 0;
  LLI[i] = 0;
}

double GnssYObs::GetPhRngAsMeter(int index) const {
  if (!IndexOk(index)) return 0;
  // The slot index becomes a signal id, the id a band type and the type a wavelength, which turns
  // cycles into metres.
  const uint8_t type = YObsSigId2SigType(NaviSys, static_cast<uint8_t>(index + 1));
  return GetWaveLength(NaviSys, WaveBand(NaviSys, type), Satid) * PhRngV[index];
}

void GnssYObs::ChangePhRng(uint8_t sig, double num, double den) {
  // A zero phase means there is none, so it stays zero. Otherwise 100 cycles with num 3 and den 4
  // become 75.
  if (!SigOk(sig) || PhRngV[sig - 1] == 0) return;
  PhRngV[sig - 1] = PhRngV[sig - 1] * num / den;
}

bool GnssYObs::IsSignalValidIdx(int index) const {
  // Doppler or CNR alone does not make a slot present.
  return IndexOk(index) && (PsRngV[index] != 0 || PhRngV[index] != 0);
}

bool GnssYObs::IsValid() const {
  for (int i = 0; i < 32; ++i) {
    if (IsSignalValidIdx(i)) return true;
  }
  return false;
}

std::string GnssYObs::GetPsRngString() const {
  utils::BytesBuilder b;
  RangeSignal([&](YObsSignal& s) {
    // The tab goes in front of the second and later entries, so the text has none at either end.
    if (b.Len() > 0) b.AppendStr("\t");
    b.Appendf("%s:%.4f", s.GetSignalCode(), s.PsV);
    return true;
  });
  return b.String();
}

void GnssYObs::SetSignal(const YObsSignal& s) {
  if (!SigOk(s.SigId)) return;
  const int i = s.SigId - 1;
  PsRngV[i] = s.PsV;
  PhRngV[i] = s.PhV;
  Doppler[i] = s.Doppler;
  Cnr[i] = s.Cnr;
  LkT[i] = s.LkT;
  LLI[i] = s.LLI;
  HalfAmb[i] = s.HalfAmb;
}

std::optional<YObsSignal> GnssYObs::GetSingal(std::string_view code) const {
  std::optional<YObsSignal> found;
  // The walk by value lets the match be moved out; returning true goes on to the next slot, false
  // ends the search.
  RangeSignalCopy([&](YObsSignal s) {
    if (s.GetSignalCode() != code) return true;
    found = std::move(s);
    return false;
  });
  return found;
}

void GnssYObs::fillSignal(int index, YObsSignal& s) const {
  const uint8_t sig = static_cast<uint8_t>(index + 1);
  // A code cached for another signal would be read as this one's.
  if (s.NaviSys != NaviSys || s.SigId != sig) s.SigCode.clear();
  s.NaviSys = NaviSys;
  s.SatId = Satid;
  s.SigId = sig;
  s.PsV = PsRngV[index];
  s.PhV = PhRngV[index];
  s.Doppler = Doppler[index];
  s.Cnr = Cnr[index];
}

void GnssYObs::GetSignalBySigID(uint8_t sig, YObsSignal& s) const {
  if (SigOk(sig)) fillSignal(sig - 1, s);
}

void GnssYObs::RangeSignal(const std::function<bool(YObsSignal&)>& cb) const {
  YObsSignal s;
  for (int i = 0; i < 32; ++i) {
    if (!IsSignalValidIdx(i)) continue;
    s.Reset();
    // fillSignal does not write these two, so they are set here for the record shared by all
    // slots.
    s.LkT = 0;
    s.HalfAmb = 0;
    fillSignal(i, s);
    if (!cb(s)) return;
  }
}

void GnssYObs::RangeSignalCopy(const std::function<bool(YObsSignal)>& cb) const {
  for (int i = 0; i < 32; ++i) {
    if (!IsSignalValidIdx(i)) continue;
    // Built inside the loop, so the callback owns what it receives and may keep it after the walk.
    YObsSignal s;
    fillSignal(i, s);
    if (!cb(std::move(s))) return;
  }
}

void GnssYObs::Write(utils::BytesBuilder& b) const {
  // Without this check a satellite with no present slot would leave a line holding just its PRN
  // code.
  if (!IsValid()) return;
  b.AppendStrs({GetPrnCode(), " "});
  for (int i = 0; i < 32; ++i) {
    if (!IsSignalValidIdx(i)) continue;
    const uint8_t sig = static_cast<uint8_t>(i + 1);
    b.AppendStr(YObsSigID2Code(NaviSys, sig));
    b.Appendf("[%.2d] ", sig);
    b.AppendStrs({RinexFormatFloat(PsRngV[i]), RinexFormatFloat(PhRngV[i]), RinexFormatFloat(Doppler[i]),
                  RinexFormatFloat(Cnr[i])});
    // The stored milliseconds are turned into an indicator first; the half-cycle flag below is
    // written as stored.
    b.Appendf_PrefixFixed(5, " ", " %d  ", LockTime2Indicator(LkT[i]));
    b.Appendf_PrefixFixed(5, " ", " %d  ", HalfAmb[i]);
  }
  b.AppendStr("\r\n");
}

}  // namespace gnss
