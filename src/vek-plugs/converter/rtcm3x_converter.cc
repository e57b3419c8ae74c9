/*
 * Feeds chunks to a decoder whose callbacks build the output: OnRtcmBuf copies non-MSM frames to
 * cacheBuf and onEpoch appends the re-encoded epoch to the same buffer, so callback order is
 * output order. InputBuf then hands the buffer over. The decoder is made on the first chunk and
 * again after Close, while the settings survive Close.
 */
#include "vek-plugs/converter/rtcm3x_converter.h"

#include "corekit/format.h"
#include "corekit/time_text.h"
#include "hux/goutils/gnss/epoch_packer.h"
#include "hux/goutils/gnss/gnss_time.h"
#include "hux/goutils/gnss/sv_epoch_convert.h"
#include "hux/goutils/gnss/sv_sig_convert.h"

namespace converter {

namespace {

// Message numbers of the MSM observation messages of every system.
constexpr uint16_t kMsmFirst = 1070;
// Exclusive: 1229 is the last number handled as MSM.
constexpr uint16_t kMsmEnd = 1230;

}  // namespace

Rtcm3xConverter::Rtcm3xConverter() : enVars(std::make_unique<gnss::EncodeVars>()) {
  enVars->BD3_enable = true;
  enVars->BD2_enable = true;
}

Rtcm3xConverter::~Rtcm3xConverter() { Close(); }

void Rtcm3xConverter::UpdateConf(const corekit::StrMap& conf) {
  // Only the low 8 bits count: 263 becomes 7 and 300 becomes 44.
  dstType = conf.Int8ByName("msmtype", 4);
  fixInterval = conf.Int8ByName("fixinterval", 0);
  enVars->LoadFromUrlEncode(conf.URLFormEncode());
}

void Rtcm3xConverter::makeDecoder() {
  svDec = gnss::NewGnssSVEpochRtcmDecoder();
  svDec->OnSignConvert = gnss::OnSingalConvertFromRtcm;
  svDec->OnRtcmBuf = [this](uint16_t msgId, std::string_view frame) {
    if (msgId < kMsmFirst || msgId >= kMsmEnd) {
      cacheBuf.append(frame);
      return false;
    }
    lastPackMsmN++;
    return true;
  };
  svDec->OnEpochFunc = [this](const std::shared_ptr<gnss::GnssSVEpoch>& epoch, int) { onEpoch(*epoch); };
}

std::pair<std::string, corekit::Error> Rtcm3xConverter::InputBuf(std::string_view chunk) {
  if (!svDec) makeDecoder();
  lastPackMsmN = 0;
  svDec->InputBuf(chunk);
  // The exchange leaves cacheBuf empty, so no frame is returned twice.
  return {std::exchange(cacheBuf, {}), {}};
}

void Rtcm3xConverter::onEpoch(gnss::GnssSVEpoch& epoch) {
  if (rtcmEpoch) {
    rtcmEpoch->Clean();
  } else {
    rtcmEpoch = std::make_unique<gnss::RtcmRawObsEpoch>();
  }
  const corekit::Time t = epoch.GetGpsTime(corekit::Time());
  {
    // Recorded before the grid test, so the status also covers epochs that are not encoded.
    std::lock_guard lock(statusMu);
    lastRtcmT = t;
    rtcmInfo = epoch.StatSatNum();
  }
  const int8_t grid = fixInterval.load();
  // Zero is tested first because a remainder by zero is undefined. At second 49 a grid of 5 leaves
  // 4 and the epoch is skipped; a grid of 7 leaves 0 and it is encoded.
  if (grid != 0 && t.Second() % grid != 0) return;
  const bool msm7 = dstType.load() == 7;
  rtcmEpoch->SortList.clear();
  rtcmEpoch->MsmType = msm7 ? 7 : 4;
  gnss::GnssSvEpoch2RtcmEpoch(epoch, *rtcmEpoch, nullptr, gnss::OnSingalConvert2RtcmQx, nullptr);
  auto hook = [](gnss::RtcmRawMsm& msg) { msg.GetHeader().EncodeType = 0; };
  auto collect = [this](uint16_t, std::string frame) { cacheBuf += frame; };
  if (msm7) {
    gnss::RtcmRawEpochEncodRtcmMsm7(*rtcmEpoch, *enVars, hook, collect);
  } else {
    gnss::RtcmRawEpochEncodRtcmMsm4_0(*rtcmEpoch, enVars.get(), 1, hook, collect);
  }
}

corekit::Error Rtcm3xConverter::Close() {
  svDec = nullptr;
  // May already be null: the destructor calls Close again after an explicit one.
  if (rtcmEpoch) rtcmEpoch->Clean();
  rtcmEpoch = nullptr;
  return {};
}

std::string Rtcm3xConverter::GetStatus(const corekit::Args&) {
  std::lock_guard lock(statusMu);
  return corekit::Sprintf("msmtype=%d&fixinterval=%d&rtcmt=%s&rtcmdelay=%.2fs&lastmsmN=%d&rtcminfo=%s",
                          int64_t{dstType.load()}, int64_t{fixInterval.load()},
                          corekit::DateTimeIDString(lastRtcmT), gnss::RTKGPSDelaySecs(lastRtcmT),
                          lastPackMsmN.load(), rtcmInfo);
}

std::pair<std::any, corekit::Error> createRtcm3xConverterFunc(const corekit::Args&) {
  return {corekit::ObjectPtr(std::make_shared<Rtcm3xConverter>()), {}};
}

}  // namespace converter
