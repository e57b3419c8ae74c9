// Difference reports between two epochs.
#include <cmath>

#include "corekit/format.h"
#include "hux/goutils/gnss/gnss_sv_codes.h"
#include "hux/goutils/gnss/gnss_sv_epoch.h"
#include "hux/goutils/gnss/rinex_text.h"

namespace gnss {
namespace {

// Appends the findings of slot i of a against b; returns their number.
int CompareSlot(const GnssSVObs& a, const GnssSVObs& b, int i, std::string& out) {
  // Slot indexes start at 0 and signal ids at 1, so slot 0 is signal 1.
  const std::string_view code = GnssSvSigId2Code(a.NaviSys, static_cast<uint8_t>(i + 1));
  const GnssSVObsSlot &x = a.SlotAt(i), &y = b.SlotAt(i);
  // A slot counts as missing only if the left side has both pseudorange and phase and the right
  // lacks either. Returning here avoids a string of differences against zeros. A left slot with
  // pseudorange alone goes on to the comparisons below.
  if (x.PsV != 0 && x.PhV != 0 && (y.PsV == 0 || y.PhV == 0)) {
    out += corekit::Sprintf(",频点[%s]缺失C/L/S: %s%s %.2f", code, RinexFormatFloat(x.PsV),
                            RinexFormatFloat(x.PhV), static_cast<double>(x.Cnr));
    return 1;
  }
  int n = 0;
  const double ps = x.PsV - y.PsV;
  // Differences are left minus right, and values within the limit count as equal: 100 against
  // 100.008 is silent, 100 against 100.5 reports -0.5000.
  if (std::fabs(ps) > 0.009) {
    out += corekit::Sprintf(",C%s:%.4f-%.4f=%.4f", code, x.PsV, y.PsV, ps);
    n++;
  }
  const double ph = x.PhV - y.PhV;
  if (std::fabs(ph) > 0.003) {
    out += corekit::Sprintf(",L%s: %.4f-%.4f=%.4f", code, x.PhV, y.PhV, ph);
    n++;
  }
  const double ca = x.Cnr, cb = y.Cnr;
  if (std::fabs(ca - cb) > 1) {
    out += corekit::Sprintf(",S%s: %.2f-%.2f=%.2f", code, ca, cb, ca - cb);
    n++;
  }
  // Lock times at the open top step are equal for this purpose.
  if (x.LkT != y.LkT && (x.LkT < LockTimeTop || y.LkT < LockTimeTop)) {
    out += corekit::Sprintf(",%s(LkT) %d!=%d", code, x.LkT, y.LkT);
    n++;
  }
  if (x.HalfAmb != y.HalfAmb) {
    out += corekit::Sprintf(",%s(HalfAmb) %d!=%d", code, x.HalfAmb, y.HalfAmb);
    n++;
  }
  return n;
}

}  // namespace

void GnssSVEpoch::Compare(const GnssSVEpoch& other,
                          const std::function<void(const std::string&)>& fn) const {
  if (Week != other.Week) fn(corekit::Sprintf("时间差异:Week(%d!=%d)", Week, other.Week));
  // Epochs of different times would differ in nearly every value, so the satellites are not
  // compared; a week difference alone does not stop here.
  if (TOW != other.TOW) {
    fn(corekit::Sprintf("时间差异:TOW(%d!=%d)", TOW, other.TOW));
    return;
  }
  for (const GnssSVObsList& l : obsMap) {
    for (const auto& rec : l.lst) {
      const GnssSVObs* right = other.GetRawObs(l.NaviSys, rec->Satid);
      if (!right) {
        fn(corekit::Sprintf("[%s]缺失卫星观测数据", rec->GetPrnCode()));
        continue;
      }
      std::string text = corekit::Sprintf("[%s]观测值差异", rec->GetPrnCode());
      int n = 0;
      // Only slots valid on the left are visited, so a signal that exists only on the right goes
      // unreported. All findings of a satellite go out in one call.
      for (int i = 0; i < SvSlots; i++) {
        if (rec->IsSignalValidIdx(i)) n += CompareSlot(*rec, *right, i, text);
      }
      if (n > 0) fn(text);
    }
  }
}

void GnssSVEpoch::CompareFunc(const GnssSVEpoch& other, const CompareSatFunc& fn) const {
  for (const GnssSVObsList& l : obsMap) {
    for (const auto& rec : l.lst) {
      const GnssSVObs* right = other.GetRawObs(l.NaviSys, rec->Satid);
      // The first call for a satellite carries no signals, and right is null if the other epoch
      // lacks it. Returning false leaves only the inner loop, so the next system is still visited.
      const bool goOn = fn(*rec, right, nullptr, nullptr);
      if (!goOn) break;
      if (!right) continue;
      // RangeSignal ends its own walk on false; the flag carries that stop out to the satellite
      // loop.
      bool stopped = false;
      rec->RangeSignal([&](GnssSVSignal& leftSig) {
        GnssSVSignal rightSig;
        // The result is not checked, so fn gets a non-null right signal even where the right side
        // lacks that id.
        right->GetSignalBySigID(leftSig.SigId, rightSig);
        stopped = !fn(*rec, right, &leftSig, &rightSig);
        return !stopped;
      });
      if (stopped) break;
    }
  }
}

}  // namespace gnss
