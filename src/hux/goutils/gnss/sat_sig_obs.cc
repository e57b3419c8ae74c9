/*
 * Derives phase in cycles, wavelength and printable lines from one cell's raw values. Phase
 * depends on the wavelength, which in turn comes from system, signal, satellite and GLONASS
 * channel.
 */
#include "hux/goutils/gnss/sat_sig_obs.h"

#include "corekit/format.h"
#include "hux/goutils/gnss/msm_values.h"
#include "hux/goutils/gnss/navi_sys.h"
#include "hux/goutils/gnss/rinex_text.h"
#include "hux/goutils/gnss/signal_tables.h"

namespace gnss {

// An unknown signal has wavelength 0, for which PhRngCycles returns 0 instead of dividing.
double RtcmRawSatSigObs::GetPhRng() const { return PhRngCycles(WaveLength()); }




std::string RtcmRawSatSigObs::GetPrnCode() const { return GetPrnStrCode(SatId, NaviSys); }

double RtcmRawSatSigObs::WaveLength() const { return FreqWl().wl; }

std::string RtcmRawSatSigObs::String() const {
  return corekit::Sprintf("%s %s C %s L %s D %s S %s", GetPrnCode(), SigTextCode(NaviSys, SigId),
                          RinexFormatFloat(GetPsRng()), RinexFormatFloat(GetPhRng()), RinexFormatFloat(GetPhRR()),
                          RinexFormatFloat(Cnr));
}

std::string RtcmRawSatSigObs::StringWithRaw() const {
  // The parentheses show the stored fine values, so a missing one appears as its marker while the
  // full range beside it is formatted from 0.
  return corekit::Sprintf("%s %.4f %s C %s(%.4f)  L %s(%.4f) D %s S %s", GetPrnCode(), RoughRR,
                          SigTextCode(NaviSys, SigId), RinexFormatFloat(GetPsRng()), PsRng0,
                          RinexFormatFloat(GetPhRng()), PhRng0, RinexFormatFloat(GetPhRR()), RinexFormatFloat(Cnr));
}

}  // namespace gnss
