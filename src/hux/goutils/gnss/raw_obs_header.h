// The header of one system's raw observation set: what the MSM header
// carries, with the epoch time as GPS time of week. A plain value.
#pragma once

#include <cstdint>
#include <string>

#include "corekit/time.h"

namespace gnss {

struct RtcmRawMsmHeader;

struct RtcmRawObsHeader {
  uint8_t NaviSys = 0;  // 0: none
  uint16_t MsgID = 0;
  uint16_t StaID = 0;
  uint32_t TOW = 0;  // GPS ms of week
  uint8_t IODS = 0;
  uint8_t ClkSteering = 0;
  uint8_t ExternalClk = 0;
  uint8_t SmoothingType = 0;
  uint8_t SmoothingInterval = 0;
  uint8_t Endflag = 0;  // 1: more messages of the epoch follow

  void Reset() { *this = RtcmRawObsHeader(); }
  void CopyInfoFrom(const RtcmRawMsmHeader& h);
  // Masks, counts and the end flag of h are left as they are.
  void WriteInfo2MsmHeader(RtcmRawMsmHeader& h) const;
  corekit::Time GetGPSTime(const corekit::Time& ref) const;
  std::string Details() const;
};

}  // namespace gnss
