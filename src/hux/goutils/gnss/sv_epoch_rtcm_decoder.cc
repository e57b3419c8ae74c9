#include "hux/goutils/gnss/sv_epoch_rtcm_decoder.h"

#include <source_location>

#include "hux/goutils/gnss/msm4.h"
#include "hux/goutils/gnss/msm5.h"
#include "hux/goutils/gnss/msm7.h"
#include "hux/goutils/gnss/navi_sys.h"
#include "hux/goutils/gnss/rtcm_bits.h"
#include "hux/goutils/utils/logger.h"

namespace gnss {

struct GnssSVEpochRtcmDecoder::MsmRecords {
  RtcmRawMsm4 msm4;
  RtcmRawMsm5 msm5;
  RtcmRawMsm7 msm7;
};

GnssSVEpochRtcmDecoder::~GnssSVEpochRtcmDecoder() = default;

RtcmRawMsm* GnssSVEpochRtcmDecoder::msmRecord(uint16_t msgId) {
  if (MsgIdNaviSys(msgId) == NaviSysNone) return nullptr;
  const int kind = msgId % 10;
  if (kind != 4 && kind != 5 && kind != 7) return nullptr;
  // Decoding sets every field a later walk reads, so one record per kind
  // serves every frame.
  if (!records) records = std::make_unique<MsmRecords>();
  switch (kind) {
    case 4: return &records->msm4;
    case 5: return &records->msm5;
    default: return &records->msm7;
  }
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
  const auto msgId = static_cast<uint16_t>(GetRtcmMsgId(frame, 24));
  if (OnRtcmBuf && !OnRtcmBuf(msgId, frame)) return;
  RtcmRawMsm* msg = msmRecord(msgId);
  if (msg == nullptr) return;
  if (corekit::Error err = msg->DecodeMsm(frame)) {
    if (OnRtcmDecodeErr) {
      OnRtcmDecodeErr(msgId, err);
    } else {
      outputMessage("[%d]%s", msgId, err.Error());
    }
    return;
  }
  onRtcmMsm(*msg);
}

void GnssSVEpochRtcmDecoder::InputDone() {
  rtcmRaw.InputDone();
  if (epochMsmN > 0) onEpoch(EpochClosedByNext);
}

uint32_t GnssSVEpochRtcmDecoder::msgTow(const RtcmRawMsmHeader& h) {
  const bool glo = h.NaviSys == NaviSysGLO;
  // Receivers write GLONASS days of week that are wrong or unknown: once
  // another system has given the time, GLONASS goes on its day.
  const uint32_t tow = glo && towKnown ? h.GetTOWNear(lastTow) : h.GetTOW();
  towKnown = towKnown || !glo;
  lastTow = tow;
  return tow;
}

void GnssSVEpochRtcmDecoder::onRtcmMsm(RtcmRawMsm& msg) {
  const RtcmRawMsmHeader& h = msg.GetHeader();
  const uint32_t tow = msgTow(h);
  if (epochMsmN == 0) {
    initEpoch(h, tow);
  } else if (tow != epoch->TOW) {
    onEpoch(EpochClosedByNext);
    initEpoch(h, tow);
  }
  GnssSVEpoch& e = *epoch;
  GnssSVSignal sig;
  // The cells come satellite by satellite: one record lookup for each.
  GnssSVObs* obs = nullptr;
  uint16_t obsSat = 0;
  msg.RangeObs([&](const RtcmRawSatSigObs& cell) {
    sig.Reset();
    GnssSvSignalFromRtcmRawSatSigObs(cell, sig, OnSignFreqGetFunc, OnSignConvert);
    if (sig.SigId == 0) return;
    // A slot outside 1 to 32 stores nothing but the rough values.
    const bool slot = ValidSvSlot(sig.SigId);
    if (!slot && !CopyRoughR) return;
    if (obs == nullptr || sig.SatId != obsSat) {
      obs = e.CheckGetRawObs(sig.NaviSys, sig.SatId);
      obsSat = sig.SatId;
    }
    if (obs == nullptr) return;
    if (slot) {
      obs->SetSignal(sig);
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
  if (EpochNewFlag == 1) epoch.reset();
  epochMsmN = 0;
}

std::unique_ptr<GnssSVEpochRtcmDecoder> NewGnssSVEpochRtcmDecoder() {
  return std::make_unique<GnssSVEpochRtcmDecoder>();
}

}  // namespace gnss
