/*
 * Copies an observation set's header fields out of an MSM header and back, and formats them as
 * text. The epoch time goes through GetTOW and SetTOW, since this side keeps plain GPS time of
 * week.
 */
#include "hux/goutils/gnss/raw_obs_header.h"

#include "corekit/format.h"
#include "hux/goutils/gnss/gnss_time.h"
#include "hux/goutils/gnss/msm_header.h"

namespace gnss {

void RtcmRawObsHeader::CopyInfoFrom(const RtcmRawMsmHeader& h) {
  NaviSys = h.NaviSys;
  MsgID = h.MsgID;
  StaID = h.StaID;
  TOW = h.GetTOW();
  IODS = h.IODS;
  ClkSteering = h.ClkSteering;
  ExternalClk = h.ExternalClk;
  SmoothingType = h.SmoothingType;
  SmoothingInterval = h.SmoothingInterval;
  // The sense is turned over here: an EpochEndFlag that is set gives 0, a clear one gives 1.
  Endflag = h.EpochEndFlag ? 0 : 1;
}

void RtcmRawObsHeader::WriteInfo2MsmHeader(RtcmRawMsmHeader& h) const {
  h.NaviSys = NaviSys;
  h.MsgID = MsgID;
  h.StaID = StaID;
  h.SetTOW(TOW);
  h.IODS = IODS;
  h.ClkSteering = ClkSteering;
  h.ExternalClk = ExternalClk;
  h.SmoothingType = SmoothingType;
  h.SmoothingInterval = SmoothingInterval;
}

// TOW alone does not tell the week, so ref has to settle it.
corekit::Time RtcmRawObsHeader::GetGPSTime(const corekit::Time& ref) const { return TOW2Time(ref, TOW); }

std::string RtcmRawObsHeader::Details() const {
  return corekit::Sprintf("msgid:%d, staid:%d, tow:%d, IODS:%d, Clock Steering/External Clock:%d/%d,", MsgID, StaID,
                          TOW, IODS, ClkSteering, ExternalClk) +
         corekit::Sprintf("Smoothing Type/Interval:%d/%d, endflag:%d\r\n", SmoothingType, SmoothingInterval,
                          Endflag);
}

}  // namespace gnss
