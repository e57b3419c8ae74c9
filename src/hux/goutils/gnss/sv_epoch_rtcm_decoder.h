// gnss::GnssSVEpochRtcmDecoder: turns an RTCM 3 byte stream into
// observation epochs. MSM4, MSM5 and MSM7 messages of one epoch time are
// gathered into one epoch (GLONASS times placed on the day the other
// systems give), which is handed to OnEpochFunc when its last message
// says so (reason 0) or when a message of another time, or InputDone,
// ends it (reason 1). Every frame reaches OnRtcmBuf first, so
// the owner can take the frames that are not observations.
//
// One decoder belongs to one stream and is fed by one thread at a time;
// every hook runs on that thread inside InputBuf or InputRtcmBuf. Frame
// bytes handed to hooks are valid only during the call.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <utility>

#include "corekit/args.h"
#include "corekit/error.h"
#include "hux/goutils/gnss/gnss_sv_epoch.h"
#include "hux/goutils/gnss/rtcm3_raw_buf_decoder.h"
#include "hux/goutils/gnss/rtcm_raw_msm.h"
#include "hux/goutils/gnss/sv_sig_convert.h"

namespace gnss {

// Closing reasons handed to OnEpochFunc.
inline constexpr int EpochClosedByEndFlag = 0;
inline constexpr int EpochClosedByNext = 1;

class GnssSVEpochRtcmDecoder {
 public:
  using MessageFunc = std::function<void(std::string_view format, const corekit::Args& args)>;
  using DecodeErrFunc = std::function<void(uint16_t msgId, const corekit::Error& err)>;
  using FrameErrFunc = std::function<void(std::string_view frame, const corekit::Error& err)>;
  // false: the hook has consumed the frame.
  using RtcmBufFunc = std::function<bool(uint16_t msgId, std::string_view frame)>;
  using EpochFunc = std::function<void(const std::shared_ptr<GnssSVEpoch>& epoch, int reason)>;

  GnssSVEpochRtcmDecoder();
  ~GnssSVEpochRtcmDecoder();
  // The frame decoder's hooks point at this decoder.
  GnssSVEpochRtcmDecoder(const GnssSVEpochRtcmDecoder&) = delete;
  GnssSVEpochRtcmDecoder& operator=(const GnssSVEpochRtcmDecoder&) = delete;

  // Also store each satellite's rough range and rate into the epoch.
  bool CopyRoughR = false;
  // 1: a new epoch object per epoch, which the receiver may keep; any
  // other value: one object reused (reset when the next epoch starts).
  int8_t EpochNewFlag = 0;

  MessageFunc OutputMessageFunc;  // diagnostics; unset: the process logger's debug output
  DecodeErrFunc OnRtcmDecodeErr;  // an MSM frame that failed to decode
  FrameErrFunc OnRtcmCrcFail;     // a frame with a bad CRC
  FrameErrFunc OnRtcmDecodeBug;   // a frame that reached RtcmFrameLimit
  RtcmBufFunc OnRtcmBuf;
  EpochFunc OnEpochFunc;
  Func_SigConvert OnSignConvert;   // MSM signal id -> slot; 0: the table
  Func_GetFreq OnSignFreqGetFunc;  // 0: the built-in frequency

  // Feeds the bytes to the frame decoder; complete frames come back
  // through InputRtcmBuf within this call.
  void InputBuf(std::string_view bytes);
  // One complete frame, preamble to CRC.
  void InputRtcmBuf(std::string_view frame);
  // End of input: delivers the frames a frame cut by the end held back,
  // then closes an epoch still being assembled (reason 1).
  void InputDone();

  Rtcm3RawBufDecoder& RtcmRaw() { return rtcmRaw; }

 private:
  void init();
  template <class... T>
  void outputMessage(std::string_view format, T&&... args) {
    vOutputMessage(format, corekit::MakeArgs(std::forward<T>(args)...));
  }
  void vOutputMessage(std::string_view format, const corekit::Args& args);
  bool onFrameErr(int64_t code, const corekit::Error& err);
  // The message's time as GPS ms of week; GLONASS on the day of the last
  // time placed once another system has given one.
  uint32_t msgTow(const RtcmRawMsmHeader& h);
  template <class Record>
  void onRtcmMsm(const Record& msg);
  void initEpoch(const RtcmRawMsmHeader& h, uint32_t tow);
  void onEpoch(int reason);
  // Decodes an MSM4, MSM5 or MSM7 frame into the decoder's record of its
  // kind and adds its cells; other message numbers are left alone.
  void decodeMsm(uint16_t msgId, std::string_view frame);
  template <class Record>
  void decodeInto(Record& msg, uint16_t msgId, std::string_view frame);

  struct MsmRecords;
  std::unique_ptr<MsmRecords> records;  // made on the first MSM frame

  Rtcm3RawBufDecoder rtcmRaw;
  std::shared_ptr<GnssSVEpoch> epoch;
  int64_t epochMsmN = 0;
  bool towKnown = false;  // a system other than GLONASS has given the time
  uint32_t lastTow = 0;   // of the last message added
};

std::unique_ptr<GnssSVEpochRtcmDecoder> NewGnssSVEpochRtcmDecoder();

}  // namespace gnss
