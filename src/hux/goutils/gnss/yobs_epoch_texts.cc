// The epoch's statistics, comparison and dump texts.
#include <cmath>

#include "corekit/format.h"
#include "hux/goutils/gnss/navi_sys.h"
#include "hux/goutils/gnss/rinex_text.h"
#include "hux/goutils/gnss/yobs_epoch.h"

namespace gnss {
namespace {

// BeiDou PRNs up to this one are counted and listed under "C2", the
// others under "C3".
constexpr uint8_t kBd2LastPrn = 16;

// The signal lists of one system as text. c2 and c3 fill for BeiDou only, while all takes the
// signals of every system, BeiDou included.
struct SigLists {
  std::string c2, c3, all;
};

// Appends "item " unless the list already holds the text.
bool AddOnce(std::string& list, const std::string& item) {
  // A plain substring search is enough because the closing bracket ends the id: "2I(2)" is not
  // found inside "2I(22)".
  if (list.find(item) != std::string::npos) return false;
  list += item;
  list += ' ';
  return true;
}

// Builds the signal lists of every system; onItem(sys, item, code, sig,
// kind) as an item enters a list, onSys(sys, lists) after each system.
template <class OnItem, class OnSys>
void WalkSignalLists(const GnssYObsEpoch& e, OnItem onItem, OnSys onSys) {
  // The lists start empty for each system, so the same code and id can show up again under another
  // system.
  for (uint8_t sys = 1; sys <= GnssYObsEpoch::SysRows; ++sys) {
    SigLists l;
    e.RangeSys(sys, [&](GnssYObs& o) {
      o.RangeSignal([&](YObsSignal& s) {
        const std::string code = s.GetSignalCode();
        const std::string item = corekit::Sprintf("%s(%d)", code, s.SigId);
        // A BeiDou signal can be reported up to three times. If PRN 16 and PRN 17 both carry id 2,
        // onItem gets kind 2, kind 3 and a single kind 0, in the order of the walk.
        if (sys == NaviSysBDS) {
          const bool bd2 = o.Satid <= kBd2LastPrn;
          if (AddOnce(bd2 ? l.c2 : l.c3, item)) onItem(sys, item, code, s.SigId, bd2 ? 2 : 3);
        }
        if (AddOnce(l.all, item)) onItem(sys, item, code, s.SigId, 0);
        // Returning true keeps the walk going; false would end it after this signal.
        return true;
      });
      return true;
    });
    // Called even when no satellite of the system was found, so onSys has to expect empty lists.
    onSys(sys, l);
  }
}

// One tolerance serves pseudorange, phase and CNR alike: 45.250 against 45.252 passes as equal,
// 45.250 against 45.254 is a difference.
bool Differs(double a, double b) { return std::fabs(a - b) > 0.003; }

// The differences of one satellite against the other epoch's; 0 when none.
int CompareSat(const GnssYObs& a, const GnssYObs& b, utils::BytesBuilder& out) {
  // Counts the differences while appending their text to out. The walk follows the signals present
  // in a, so a signal that only b has is not mentioned.
  int n = 0;
  for (int i = 0; i < 32; ++i) {
    if (!a.IsSignalValidIdx(i)) continue;
    // The arrays are indexed from 0 and signal ids from 1, so index 14 is signal id 15.
    const std::string_view code = YObsSigID2Code(a.NaviSys, static_cast<uint8_t>(i + 1));
    // A signal complete in a but lacking either value in b is reported once as missing, and the
    // single comparisons are left out. One with a pseudorange alone does not qualify and falls
    // through, so 21000003.5 against 0 appears as an ordinary C difference.
    if (a.PsRngV[i] != 0 && a.PhRngV[i] != 0 && (b.PsRngV[i] == 0 || b.PhRngV[i] == 0)) {
      out.Appendf(",频点[%s]缺失C/L/S: %s%s %.2f", code, RinexFormatFloat(a.PsRngV[i]),
                  RinexFormatFloat(a.PhRngV[i]), a.Cnr[i]);
      ++n;
      continue;
    }
    if (Differs(a.PsRngV[i], b.PsRngV[i])) {
      out.Appendf(",C%s:%.4f-%.4f=%.4f", code, a.PsRngV[i], b.PsRngV[i], a.PsRngV[i] - b.PsRngV[i]);
      ++n;
    }
    if (Differs(a.PhRngV[i], b.PhRngV[i])) {
      out.Appendf(",L%s: %.4f-%.4f=%.4f", code, a.PhRngV[i], b.PhRngV[i], a.PhRngV[i] - b.PhRngV[i]);
      ++n;
    }
    if (Differs(a.Cnr[i], b.Cnr[i])) {
      out.Appendf(",S%s: %.2f-%.2f=%.2f", code, a.Cnr[i], b.Cnr[i], a.Cnr[i] - b.Cnr[i]);
      ++n;
    }
    if (a.LkT[i] != b.LkT[i]) {
      out.Appendf(",%s(LkT) %d!=%d", code, a.LkT[i], b.LkT[i]);
      ++n;
    }
    if (a.HalfAmb[i] != b.HalfAmb[i]) {
      out.Appendf(",%s(HalfAmb) %d!=%d", code, a.HalfAmb[i], b.HalfAmb[i]);
      ++n;
    }
  }
  return n;
}

}  // namespace

std::string GnssYObsEpoch::StatSatNum() const {
  utils::BytesBuilder b;
  for (uint8_t sys = 1; sys <= SysRows; ++sys) {
    int64_t total = 0, bd2 = 0;
    RangeSys(sys, [&](GnssYObs& o) {
      ++total;
      // Counted for any system, but read for BeiDou only.
      bd2 += o.Satid <= kBd2LastPrn ? 1 : 0;
      return true;
    });
    // BeiDou PRNs 3, 16, 17 and 30 give C2:2 and C3:2, then the system letter with 4. That total
    // is written even when it is 0, whereas other systems appear only with satellites.
    if (sys == NaviSysBDS) {
      if (bd2 > 0) b.Appendf("%s:%d ", "C2", bd2);
      if (total - bd2 > 0) b.Appendf("%s:%d ", "C3", total - bd2);
      b.Appendf("%s:%d ", NaviSysLetter(sys), total);
    } else if (total > 0) {
      b.Appendf("%s:%d ", NaviSysLetter(sys), total);
    }
  }
  return b.String();
}

std::string GnssYObsEpoch::StatSignal() const {
  utils::BytesBuilder b;
  WalkSignalLists(
      *this, [](uint8_t, const std::string&, const std::string&, uint8_t, int) {},
      [&](uint8_t sys, const SigLists& l) {
        // Each list already ends in a blank from AddOnce and the format adds another, so two
        // blanks separate the groups.
        if (!l.c2.empty()) b.Appendf("C2:%s ", l.c2);
        if (!l.c3.empty()) b.Appendf("C3:%s ", l.c3);
        if (!l.all.empty()) b.Appendf("%s:%s ", NaviSysLetter(sys), l.all);
      });
  return b.String();
}

void GnssYObsEpoch::StatSignalEx(const SignalReport& cb) const {
  // The callback runs during the walk, as each signal enters a list; the finished lists are not
  // needed here.
  WalkSignalLists(*this, cb, [](uint8_t, const SigLists&) {});
}

void GnssYObsEpoch::Compare(const GnssYObsEpoch& other, const std::function<void(const std::string&)>& cb) const {
  // A different week is reported and the comparison goes on, but a different TOW ends it, since
  // satellites of different times have no comparable values.
  if (Week != other.Week) cb(corekit::Sprintf("时间差异:Week(%d!=%d)", Week, other.Week));
  if (TOW != other.TOW) {
    cb(corekit::Sprintf("时间差异:TOW(%d!=%d)", TOW, other.TOW));
    return;
  }
  // Only this epoch's satellites are walked. One found in the other epoch alone goes unreported;
  // comparing the other way round shows it.
  Range([&](uint8_t sys, GnssYObs& a) {
    const GnssYObs* b = other.present(sys, a.Satid);
    if (b == nullptr) {
      cb(corekit::Sprintf("[%s]缺失卫星观测数据", a.GetPrnCode()));
      return true;
    }
    // The heading is written before it is known whether anything differs, so the text goes to cb
    // only with a count above 0.
    utils::BytesBuilder text;
    text.Appendf("[%s]观测值差异", a.GetPrnCode());
    if (CompareSat(a, *b, text) > 0) cb(text.String());
    return true;
  });
}

std::string GnssYObsEpoch::String() const {
  utils::BytesBuilder b;
  // A satellite without a present signal adds nothing, as its Write leaves the builder unchanged.
  Range([&](uint8_t, GnssYObs& o) {
    o.Write(b);
    return true;
  });
  return b.String();
}

}  // namespace gnss
