// The MSM message records (MSM4, MSM5, MSM7) as the epoch decoder and the
// packers use them. A record belongs to the thread that made it.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "corekit/error.h"
#include "hux/goutils/gnss/msm_header.h"
#include "hux/goutils/gnss/sat_sig_obs.h"
#include "hux/goutils/utils/bytes_builder.h"

namespace gnss {

class RtcmRawMsmObs;

using SatSigObsFunc = std::function<void(const RtcmRawSatSigObs&)>;

class RtcmRawMsm {
 public:
  virtual ~RtcmRawMsm() = default;
  // Decodes a complete frame (head, payload, CRC; length and CRC already
  // verified by the frame decoder). Masks that claim more data than the
  // payload holds, more than 64 cells, or an epoch time outside the week
  // (a GLONASS time of day outside the day) give an error; no field is read
  // past the payload (nor a byte past the frame).
  virtual corekit::Error DecodeMsm(std::string_view frame) = 0;
  // Writes a complete frame at byte off of the builder, which ends right
  // after the CRC; returns the payload length in bits. More than 64 cells
  // throw std::length_error (a caller error) before anything is written.
  virtual int64_t EncodeMsm(utils::BytesBuilder& b, int64_t off) = 0;
  virtual RtcmRawMsmHeader& GetHeader() = 0;
  // Calls cb once per cell, satellites and then signals ascending, with one
  // record refilled for every cell. Invalid fine values arrive as NoPsRng,
  // NoPhRng and -16384 whatever the message type; so do all of them for a
  // satellite with an invalid rough range, and the rates for one with an
  // invalid rough rate.
  virtual void RangeObs(const SatSigObsFunc& cb) = 0;
  // Stores the message's satellites and cells in the set (invalid values
  // as RangeObs gives them), with the message type and GLONASS channel.
  virtual void WriteToObs(RtcmRawMsmObs& set) = 0;
};

}  // namespace gnss
