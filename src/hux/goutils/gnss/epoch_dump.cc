// Line-per-satellite text dump of an epoch.
#include "hux/goutils/gnss/gnss_sv_codes.h"
#include "hux/goutils/gnss/gnss_sv_epoch.h"
#include "hux/goutils/gnss/msm_values.h"
#include "hux/goutils/gnss/rinex_text.h"

namespace gnss {

// The PRN code is held back until the first valid signal, so a satellite without one leaves no
// line, not even a line end.
void GnssSVObs::Write(utils::BytesBuilder& b) const {
  bool written = false;
  for (int i = 0; i < SvSlots; i++) {
    if (!IsSignalValidIdx(i)) continue;
    if (!written) {
      b.AppendStr(GetPrnCode()).AppendStr(" ");
      written = true;
    }
    const GnssSVObsSlot& v = SlotAt(i);
    // The number in brackets is the 1-based signal id in two digits, so slot 0 prints as [01].
    b.AppendStr(GnssSvSigId2Code(NaviSys, static_cast<uint8_t>(i + 1))).Appendf("[%.2d] ", i + 1);
    b.AppendStr(RinexFormatFloat(v.PsV)).AppendStr(RinexFormatFloat(v.PhV));
    b.AppendStr(RinexFormatFloat(v.Doppler)).AppendStr(RinexFormatFloat(v.Cnr));
    // Lock time is printed as its indicator, not as the stored value.
    b.Appendf_PrefixFixed(5, " ", " %d  ", LockTime2Indicator(v.LkT));
    b.Appendf_PrefixFixed(5, " ", " %d  ", v.HalfAmb);
  }
  if (written) b.AppendStr("\r\n");
}

// Satellites follow the order of obsMap and its lists; an epoch without valid signals gives empty
// text.
std::string GnssSVEpoch::String() const {
  utils::BytesBuilder b;
  for (const GnssSVObsList& l : obsMap) {
    for (const auto& rec : l.lst) rec->Write(b);
  }
  return b.String();
}

}  // namespace gnss
