/*
 * Assembles observation epochs from an RTCM 3 stream. Bytes go to the frame decoder, which hands
 * complete frames back through InputRtcmBuf; there the owner's hook may consume a frame before it
 * is decoded as MSM. Decoded cells are added to the current epoch, which is closed by an end flag,
 * by a message of another time or by InputDone. The message count epochMsmN ties these steps
 * together: 0 means that no epoch is open, whatever object epoch still points to.
 */
#include "hux/goutils/gnss/sv_epoch_rtcm_decoder.h"

#include <cstring>
#include <source_location>

#include "hux/goutils/gnss/msm4.h"
#include "hux/goutils/gnss/msm5.h"
#include "hux/goutils/gnss/msm7.h"
#include "hux/goutils/gnss/msm_record_inl.h"
#include "hux/goutils/gnss/navi_sys.h"
#include "hux/goutils/gnss/rtcm_bits.h"
#include "hux/goutils/utils/logger.h"

namespace gnss {

struct GnssSVEpochRtcmDecoder::MsmRecords {
  RtcmRawMsm4 msm4;
  RtcmRawMsm5 msm5;
  RtcmRawMsm7 msm7;
};

// Defined here because destroying the unique_ptr needs the complete MsmRecords, which the header
// merely declares.
GnssSVEpochRtcmDecoder::~GnssSVEpochRtcmDecoder() = default;

void GnssSVEpochRtcmDecoder::decodeMsm(uint16_t msgId, std::string_view frame) {
  if (MsgIdNaviSys(msgId) == NaviSysNone) return;
  // The last decimal digit of the number is the MSM type: 1077 gives 7 and 1124 gives 4.
  const int kind = msgId % 10;
  if (kind != 4 && kind != 5 && kind != 7) return;
  // Decoding sets every field a later walk reads, so one record per kind
  // serves every frame.
  if (!records) records = std::make_unique<MsmRecords>();
  switch (kind) {
    case 4: decodeInto(records->msm4, msgId, frame); break;
    case 5: decodeInto(records->msm5, msgId, frame); break;
    default: decodeInto(records->msm7, msgId, frame); break;
  }
}

template <class Record>
void GnssSVEpochRtcmDecoder::decodeInto(Record& msg, uint16_t msgId, std::string_view frame) {
  if (corekit::Error err = msg.DecodeMsm(frame)) {
    if (OnRtcmDecodeErr) {
      OnRtcmDecodeErr(msgId, err);
    } else {
      outputMessage("[%d]%s", msgId, err.Error());
    }
    // Returning before onRtcmMsm leaves the epoch in progress and its message count untouched.
    return;
  }
  onRtcmMsm(msg);
}

GnssSVEpochRtcmDecoder::GnssSVEpochRtcmDecoder() : rtcmRaw("SVDec") { init(); }

void GnssSVEpochRtcmDecoder::init() {
  rtcmRaw.OnRtcmBuf = [this](std::string_view frame) { InputRtcmBuf(frame); };
  rtcmRaw.OnErr = [this](int64_t code, const corekit::Error& err) { return onFrameErr(code, err); };
}

void GnssSVEpochRtcmDecoder::vOutputMessage(std::string_view format, const corekit::Args& args) {
  if (OutputMessageFunc) {
    OutputMessageFunc(format, args);
    return;
  }
  utils::AppLogger().Log(utils::LogCall{utils::LogCallKind::kDebugf, "", utils::LogLevelDebug, 0,
                                        std::source_location::current(), format, args});
}

bool GnssSVEpochRtcmDecoder::onFrameErr(int64_t code, const corekit::Error& err) {
  // Other codes are passed over without a report.
  if (code != RtcmErrCrc && code != RtcmErrLength) return true;
  const FrameErrFunc& hook = code == RtcmErrCrc ? OnRtcmCrcFail : OnRtcmDecodeBug;
  if (hook) {
    hook(rtcmRaw.GetRawBuf(), err);
  } else {
    outputMessage("%s", err.Error());
  }
  return true;
}

void GnssSVEpochRtcmDecoder::InputBuf(std::string_view bytes) { rtcmRaw.InputBuf(bytes); }

void GnssSVEpochRtcmDecoder::InputRtcmBuf(std::string_view frame) {
  // The number follows the 24 bits of preamble, reserved bits and length.
  const auto msgId = static_cast<uint16_t>(GetRtcmMsgId(frame, 24));
  if (OnRtcmBuf && !OnRtcmBuf(msgId, frame)) return;
  decodeMsm(msgId, frame);
}

void GnssSVEpochRtcmDecoder::InputDone() {
  rtcmRaw.InputDone();
  // The count drops to 0 when an epoch closes, so a second call delivers nothing.
  if (epochMsmN > 0) onEpoch(EpochClosedByNext);
}

uint32_t GnssSVEpochRtcmDecoder::msgTow(const RtcmRawMsmHeader& h) {
  const bool glo = h.NaviSys == NaviSysGLO;
  // Receivers write GLONASS days of week that are wrong or unknown: once
  // another system has given the time, GLONASS goes on its day.
  const uint32_t tow = glo && towKnown ? h.GetTOWNear(lastTow) : h.GetTOW();
  // Once set this stays set, so GLONASS days are ignored for the rest of the stream. lastTow
  // follows each message, GLONASS included, which carries the day across midnight.
  towKnown = towKnown || !glo;
  lastTow = tow;
  return tow;
}

template <class Record>
void GnssSVEpochRtcmDecoder::onRtcmMsm(const Record& msg) {
  const RtcmRawMsmHeader& h = msg.Header;
  const uint32_t tow = msgTow(h);
  // Tested before the time, so a message with the same time as an epoch just closed by its end
  // flag starts a new one.
  if (epochMsmN == 0) {
    initEpoch(h, tow);
  } else if (tow != epoch->TOW) {
    onEpoch(EpochClosedByNext);
    initEpoch(h, tow);
  }
  GnssSVEpoch& e = *epoch;
  // The slot of each signal id, looked up once per message; 0xFF: not yet.
  uint8_t slots[33];
  std::memset(slots, 0xFF, sizeof slots);
  // The cells come satellite by satellite: one record lookup for each.
  GnssSVObs* obs = nullptr;
  uint16_t obsSat = 0;
  msg.RangeCells([&](const RtcmRawSatSigObs& cell) {
    uint8_t& slot = slots[cell.SigId];
    if (slot == 0xFF) slot = GnssSvSlotOfRtcmSigId(cell.NaviSys, cell.SigId, OnSignConvert);
    if (slot == 0) return;
    // A slot outside 1 to 32 stores nothing but the rough values.
    const bool inSlots = ValidSvSlot(slot);
    if (!inSlots && !CopyRoughR) return;
    // The lookup waits until a cell has something to store, so a satellite whose cells are all
    // skipped is not added to the epoch.
    if (obs == nullptr || cell.SatId != obsSat) {
      obs = e.CheckGetRawObs(cell.NaviSys, cell.SatId);
      obsSat = cell.SatId;
    }
    if (obs == nullptr) return;
    if (inSlots) {
      GnssSvSlotFromRtcmRawSatSigObs(cell, slot, obs->EditSlotAt(slot - 1), OnSignFreqGetFunc);
      if (cell.GloChannel != NoGloChannel) obs->GloChannel = cell.GloChannel;
    }
    if (CopyRoughR) {
      obs->RoughPRR = cell.RoughPRR;
      obs->RoughR = cell.RoughRR;
    }
  });
  ++epochMsmN;
  if (h.EpochEndFlag) onEpoch(EpochClosedByEndFlag);
}

void GnssSVEpochRtcmDecoder::initEpoch(const RtcmRawMsmHeader& h, uint32_t tow) {
  // The null test covers the first epoch when objects are reused.
  if (EpochNewFlag == 1 || !epoch) {
    epoch = NewGnssSVEpoch();
  } else {
    epoch->Reset();
  }
  epoch->TOW = tow;
  epoch->SmoothingInterval = h.SmoothingInterval;
  epoch->SmoothingType = h.SmoothingType;
  epoch->IODS = h.IODS;
  epoch->ClkSteering = h.ClkSteering;
  epoch->ExternalClk = h.ExternalClk;
  epoch->StaID = h.StaID;
}

void GnssSVEpochRtcmDecoder::onEpoch(int reason) {
  if (OnEpochFunc && epoch) OnEpochFunc(epoch, reason);
  // A reused object keeps its contents until initEpoch resets it, so its receiver can read it
  // until the next epoch starts.
  if (EpochNewFlag == 1) epoch.reset();
  epochMsmN = 0;
}

std::unique_ptr<GnssSVEpochRtcmDecoder> NewGnssSVEpochRtcmDecoder() {
  return std::make_unique<GnssSVEpochRtcmDecoder>();
}

}  // namespace gnss
