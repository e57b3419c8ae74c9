// Pieces of the RTCM rebuild that the front ends share: the station id
// derived from a station position, the text that message 10 keeps, and
// an epoch re-encoded as MSM4.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "hux/goutils/gnss/encode_vars.h"
#include "hux/goutils/gnss/raw_obs_epoch.h"
#include "hux/goutils/gnss/sv_epoch_rtcm_decoder.h"

namespace frontbase {

// The sum of 360 times latitude and longitude and the height of the ECEF
// position, each truncated, into 0..4095.
uint16_t StationIDOf(const std::array<double, 3>& xyz);

// What message 10's text keeps: characters whose low byte is tab, line
// feed, carriage return or printable ASCII, and Chinese ones.
std::string KeepMessageText(std::string_view text);

// The epoch as MSM4 frames under vars (none: no filtering), every header
// with station sta, clock steering 1, smoothing interval 1 and encode type
// 0; raw is the reused raw epoch, filled here and left for the caller to
// clean.
std::string EncodeEpochMsm4(gnss::GnssSVEpoch& epoch, gnss::RtcmRawObsEpoch& raw, const gnss::EncodeVars* vars,
                            uint16_t sta);

}  // namespace frontbase
