// Packs a raw observation epoch into MSM4 or MSM7 frames: one system after
// the other (SortList order, else BeiDou, GLONASS, Galileo, QZSS, GPS,
// SBAS), each split over as many messages as the 64-cell limit needs, under
// the encode options (system filter, signal white and fixed lists, the two
// BeiDou generations, removed BeiDou PRNs). The last frame of the epoch
// carries the multiple-message bit 0.
//
// The packers change the caller's epoch (filtered systems emptied, removed
// BeiDou satellites reset), keep no state, and call the hooks on the
// calling thread; frames are handed over after the whole epoch is packed.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "hux/goutils/gnss/encode_vars.h"
#include "hux/goutils/gnss/msm4.h"
#include "hux/goutils/gnss/msm7.h"
#include "hux/goutils/gnss/raw_msm_obs.h"
#include "hux/goutils/gnss/raw_obs_epoch.h"

namespace gnss {

// Sees every new message record once its header is set and may change
// header fields (station id, EncodeType ...).
using MsmMessageHook = std::function<void(RtcmRawMsm& msg)>;
// Receives (message number, whole frame from 0xD3 to the CRC); the frame
// is the callee's to keep.
using MsmFrameFunc = std::function<void(uint16_t msgId, std::string frame)>;

// MSM4 frames of the epoch. With endMark 1 the last frame is marked as the
// end of the epoch; otherwise no frame is (unless the hook marks it).
// opts may be null (no filter, no lists).
void RtcmRawEpochEncodRtcmMsm4_0(RtcmRawObsEpoch& epoch, const EncodeVars* opts, int64_t endMark,
                                 const MsmMessageHook& hook, const MsmFrameFunc& onFrame);
// MSM7 frames of the epoch, the last marked as the end of the epoch. MSM7
// keeps BeiDou PRN 1-16 whatever BD2_enable says.
void RtcmRawEpochEncodRtcmMsm7(RtcmRawObsEpoch& epoch, const EncodeVars& opts, const MsmMessageHook& hook,
                               const MsmFrameFunc& onFrame);

// The messages of one system: from PRN 1 on, each message takes the
// satellites (and their signals of the white list, plus the fixed signals)
// that fit 64 cells. make returns a new record with its header set;
// collect receives each filled record. Returns the number of messages.
// A BeiDou message starting at PRN 1 with EncodeType 0 takes PRNs up to 16
// only (all PRNs when none is that low); with EncodeType 2, MSM4 only, it
// takes at most 12 satellites.
using Msm4Maker = std::function<std::unique_ptr<RtcmRawMsm4>()>;
using Msm4Collector = std::function<void(std::unique_ptr<RtcmRawMsm4>)>;
using Msm7Maker = std::function<std::unique_ptr<RtcmRawMsm7>()>;
using Msm7Collector = std::function<void(std::unique_ptr<RtcmRawMsm7>)>;
int64_t EncodeMsm4FromObsV1(const RtcmRawMsmObs& set, std::span<const uint8_t> whiteList,
                            std::span<const uint8_t> fixed, const Msm4Maker& make, const Msm4Collector& collect);
int64_t EncodeMsm7FromObs(const RtcmRawMsmObs& set, std::span<const uint8_t> whiteList,
                          std::span<const uint8_t> fixed, const Msm7Maker& make, const Msm7Collector& collect);

}  // namespace gnss
