// From observation epochs (physical units, signal slots) to raw epochs in
// MSM units (rough and fine values, MSM signal ids) for the MSM4 and MSM7
// packers. Pure conversions on the caller's records; the raw satellite
// records come from the process-wide pool.
#pragma once

#include <functional>

#include "corekit/error.h"
#include "hux/goutils/gnss/gnss_sv_epoch.h"
#include "hux/goutils/gnss/gnss_sv_obs.h"
#include "hux/goutils/gnss/obs_vars.h"
#include "hux/goutils/gnss/raw_obs_epoch.h"
#include "hux/goutils/gnss/raw_obs_sat.h"
#include "hux/goutils/gnss/sv_sig_convert.h"

namespace gnss {

// Wavelength in metres of (system, satellite id, MSM signal id); 0 means
// the built-in value.
using Func_GetWl = WaveLengthFunc;

struct SvConvertVars {
  Func_SigConvert OnSignConvert;  // slot -> MSM signal id; 0 or empty: the table
  RtcmObsVars* ObsVars = nullptr;  // phase continuity kept by the caller; may be null
  Func_GetWl OnWlGetFunc;
};

// Writes satellite obs into raw: rough range (the satellite's, else the
// whole multiple of 1/1024 ms of light nearest its first pseudorange),
// rough rate (the satellite's, else that of its first signal with a
// Doppler), the GLONASS channel (wavelengths follow it) and per signal
// with data the fine values, CNR, lock-time
// indicator (DF407 when raw.MsmType is 7, else DF402) and loss of lock.
// A phase-offset renewal sets the slot's LLI in obs too. Without any rough
// range it fails with "计算粗略范围值异常" and writes no signal.
corekit::Error GnssSVObs2RtcmRawObsSatEx(GnssSVObs& obs, RtcmRawObsSat& raw, const SvConvertVars& vars);

using SvConvertErrFunc = std::function<void(const corekit::Error&)>;

// Puts a new raw set for each of systems 1 to 6 that has satellites into
// raw (replacing the one there) and converts its satellites 1 to 63 for
// raw.MsmType; a satellite's failure goes to onErr and the walk goes on.
// Sets of systems absent from epoch are left as they are: callers clean
// raw after packing.
void GnssSvEpoch2RtcmEpoch(GnssSVEpoch& epoch, RtcmRawObsEpoch& raw, RtcmObsVars* vars,
                           const Func_SigConvert& sigFn, const SvConvertErrFunc& onErr);

}  // namespace gnss
