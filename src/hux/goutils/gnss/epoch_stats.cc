// Satellite counts and signal lists of an epoch.
#include "corekit/format.h"
#include "hux/goutils/gnss/gnss_sv_epoch.h"
#include "hux/goutils/gnss/navi_sys.h"

namespace gnss {
namespace {

// BeiDou satellites 1 to 16 are counted as the second generation.
bool IsBdsC2(uint16_t satId) { return satId <= 16; }

// Appends label and a blank unless the list holds it already.
bool AddLabel(std::string& list, const std::string& label) {
  // True means the label is new, which StatSignalEx takes as its cue to report the signal.
  if (list.find(label) != std::string::npos) return false;
  list += label;
  list += ' ';
  return true;
}

// Labels seen so far in one system; c2 and c3 are filled for BeiDou only.
struct LabelLists {
  std::string all, c2, c3;
  std::string& Generation(uint16_t satId) { return IsBdsC2(satId) ? c2 : c3; }
};

}  // namespace

int64_t GnssSVEpoch::StatNaviSatNum(uint8_t sys) const {
  // System codes start at 1 and obsMap at 0. A code outside the valid range counts as 0
  // satellites.
  return validSys(sys) ? static_cast<int64_t>(obsMap[sys - 1].SatCount()) : 0;
}

// Groups without satellites are left out, except for the BeiDou total, which is written even at 0
// when asked for. Satellites 16 and 17 give "C2:1 C3:1 C:2 ".
std::string GnssSVEpoch::statSatCounts(bool withBdsTotal) const {
  std::string out;
  for (const GnssSVObsList& l : obsMap) {
    const int64_t n = static_cast<int64_t>(l.SatCount());
    if (l.NaviSys != NaviSysBDS) {
      if (n > 0) out += corekit::Sprintf("%s:%d ", NaviSysLetters[l.NaviSys], n);
      continue;
    }
    int64_t c2 = 0;
    for (const auto& rec : l.lst) c2 += IsBdsC2(rec->Satid) ? 1 : 0;
    if (c2 > 0) out += corekit::Sprintf("%s:%d ", "C2", c2);
    if (n - c2 > 0) out += corekit::Sprintf("%s:%d ", "C3", n - c2);
    if (withBdsTotal) out += corekit::Sprintf("%s:%d ", "C", n);
  }
  return out;
}

std::string GnssSVEpoch::StatSatNum() const { return statSatCounts(true); }

std::string GnssSVEpoch::StatSatText() const { return statSatCounts(false); }

// Calls fn for each signal with a label made of code and slot, such as 2W(12), or just (3) when
// the slot has no code.
void GnssSVEpoch::walkLabels(const GnssSVObsList& l,
                             const std::function<void(const std::string&, GnssSVSignal&)>& fn) {
  for (const auto& rec : l.lst) {
    rec->RangeSignal([&](GnssSVSignal& sig) {
      fn(corekit::Sprintf("%s(%d)", sig.GetSignalCode(), sig.SigId), sig);
      return true;
    });
  }
}

// Each label ends in a blank and the format adds one more, so a system's part ends in two.
std::string GnssSVEpoch::StatSignal() const {
  std::string out;
  for (const GnssSVObsList& l : obsMap) {
    const bool bds = l.NaviSys == NaviSysBDS;
    LabelLists lists;
    walkLabels(l, [&](const std::string& label, GnssSVSignal& sig) {
      if (bds) AddLabel(lists.Generation(sig.SatId), label);
      AddLabel(lists.all, label);
    });
    if (bds) {
      if (!lists.c2.empty()) out += corekit::Sprintf("C2:%s ", lists.c2);
      if (!lists.c3.empty()) out += corekit::Sprintf("C3:%s ", lists.c3);
    } else if (!lists.all.empty()) {
      out += corekit::Sprintf("%s:%s ", NaviSysLetters[l.NaviSys], lists.all);
    }
  }
  return out;
}

// A BeiDou signal can be reported twice, first for its generation and then for the system. With
// 2I(1) on satellites 5 and 30, satellite 5 causes both calls and satellite 30 only the one for
// C3.
void GnssSVEpoch::StatSignalEx(const StatSignalFunc& fn) const {
  for (const GnssSVObsList& l : obsMap) {
    const uint8_t sys = l.NaviSys;
    LabelLists lists;
    walkLabels(l, [&](const std::string& label, GnssSVSignal& sig) {
      const std::string& code = sig.GetSignalCode();
      if (sys == NaviSysBDS && AddLabel(lists.Generation(sig.SatId), label)) {
        fn(sys, label, code, sig.SigId, IsBdsC2(sig.SatId) ? SigKindC2 : SigKindC3);
      }
      if (AddLabel(lists.all, label)) fn(sys, label, code, sig.SigId, SigKindSys);
    });
  }
}

}  // namespace gnss
