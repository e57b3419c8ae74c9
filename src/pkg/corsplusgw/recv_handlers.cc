#include "pkg/corsplusgw/recv_handlers.h"

#include <atomic>
#include <mutex>

#include "corekit/format.h"
#include "hux/goutils/gnss/gnss_time.h"
#include "hux/goutils/gnss/rtcm3_raw_buf_decoder.h"
#include "hux/goutils/gnss/rtcm_any_buf.h"
#include "hux/goutils/gnss/rtcm_bits.h"
#include "hux/goutils/utils/convert_numbers.h"
#include "pkg/corsplusgw/rover_session.h"

namespace corsplusgw {
namespace {

constexpr int64_t kMsgBit = 24;  // bit of the message number in a frame

std::unique_ptr<gnss::Rtcm3RawBufDecoder> frameDecoder(const char* id) {
  auto dec = gnss::NewRtcm32RawBufDecoder(id);
  dec->OutputWarning = true;
  return dec;
}

class rawDataHandler : public RecvHandler {
 public:
  explicit rawDataHandler(std::weak_ptr<NtripSession> s) : sess(std::move(s)) {}
  bool OnRecv(const corekit::Bytes& payload, const std::string&) override {
    auto s = sess.lock();
    if (!s) return false;
    s->PostBytes(payload);
    return true;
  }

 private:
  std::weak_ptr<NtripSession> sess;
};

class vekMsgDataHandler : public RecvHandler, public KeyValueGetter {
 public:
  explicit vekMsgDataHandler(std::weak_ptr<NtripSession> s) : sess(std::move(s)), rtcmDec(frameDecoder("vekmsg")) {
    rtcmDec->OnRtcmBuf = [this](std::string_view frame) {
      if (gnss::GetRtcmMsgId(frame, kMsgBit) != 11 || !gnss::DecodeGnssRtcmAny(rtcmAny, frame)) return;
      std::lock_guard lock(valueMu);
      msg11Data = rtcmAny.DataBuf;
    };
  }
  bool OnRecv(const corekit::Bytes& payload, const std::string&) override {
    auto s = sess.lock();
    if (!s) return false;
    {
      std::lock_guard lock(decodeMu);
      rtcmDec->InputBuf(payload.view());
    }
    s->PostBytes(payload);
    return true;
  }
  std::optional<std::string> GetKeyValue(const std::string& name, const EscapeFunc& esc) override {
    if (name != "msg11.data" && name != "msg11data") return std::nullopt;
    std::lock_guard lock(valueMu);
    return esc(msg11Data);
  }

 private:
  std::weak_ptr<NtripSession> sess;
  std::mutex decodeMu;
  std::unique_ptr<gnss::Rtcm3RawBufDecoder> rtcmDec;  // guarded by decodeMu
  gnss::GnssRtcmAnyBuf rtcmAny;                       // guarded by decodeMu
  std::mutex valueMu;
  std::string msg11Data;  // guarded by valueMu
};

class rtcmDataHandler : public RecvHandler, public KeyValueGetter {
 public:
  rtcmDataHandler(std::weak_ptr<NtripSession> s, const corekit::StrMap& settings)
      : sess(std::move(s)), rtcmDec(frameDecoder("rtcmdh")) {
    if (const std::string bl = settings.StringByName("msgbl", ""); !bl.empty()) rtcmMsgBl.Parse(bl);
    rtcmDec->OnRtcmBuf = [this](std::string_view frame) { onFrame(frame); };
  }
  bool OnRecv(const corekit::Bytes& payload, const std::string&) override {
    auto s = sess.lock();
    std::lock_guard lock(mu);
    if (!s || !rtcmDec) return false;
    // One connection for the whole payload: the frames go on it directly.
    out = s->Conn();
    rtcmDec->InputBuf(payload.view());
    out.reset();
    return true;
  }
  void Close() override {
    std::lock_guard lock(mu);
    rtcmDec.reset();
    rtcmMsgBl = utils::MultiIntSection();
  }
  std::optional<std::string> GetKeyValue(const std::string& name, const EscapeFunc& esc) override {
    if (name == "msgNum") return esc(std::to_string(msgN.load()));
    if (name == "msmNum") return esc(std::to_string(msmN.load()));
    std::lock_guard lock(valueMu);
    if (name == "stationid") return esc(std::to_string(staid));
    if (name == "rtcmTime") return esc(frontbase::TimeString(rtcmT));
    if (name == "rtcmDelay") return esc(corekit::Sprintf("%.1f", gnss::RTKGPSDelaySecs(rtcmT)));
    return std::nullopt;
  }

 private:
  void onFrame(std::string_view frame) {
    const int64_t id = gnss::GetRtcmMsgId(frame, kMsgBit);
    if (rtcmMsgBl.IndexVal(id) >= 0) return;
    if (id >= 1070 && id <= 1229) {
      const gnss::RtcmBufInfo info = gnss::ExtractInfoFromRtcmBuf(frame, kMsgBit);
      {
        std::lock_guard lock(valueMu);
        staid = info.StaId;
        rtcmT = gnss::TOW2Time(corekit::Time(), info.EpochMs);
      }
      msmN.fetch_add(1);
    }
    if (out) (void)out->PostBuf(frame);
    msgN.fetch_add(1);
  }

  std::weak_ptr<NtripSession> sess;
  std::mutex mu;
  std::unique_ptr<gnss::Rtcm3RawBufDecoder> rtcmDec;  // guarded by mu; none after Close
  utils::MultiIntSection rtcmMsgBl;                   // guarded by mu
  ntripcaster::ClientPtr out;                         // guarded by mu: the connection of the payload in hand
  std::atomic<int32_t> msgN{0}, msmN{0};
  std::mutex valueMu;
  uint16_t staid = 0;   // guarded by valueMu
  corekit::Time rtcmT;  // guarded by valueMu
};

}  // namespace

std::shared_ptr<RecvHandler> createRecvHandler(const std::string& type, const std::shared_ptr<NtripSession>& sess,
                                               const corekit::StrMap& settings) {
  if (type == "vekvrs") return newVekVrsDataHandler(sess, settings);
  if (type == "rtcm") return std::make_shared<rtcmDataHandler>(sess, settings);
  if (type == "vekmsg") return std::make_shared<vekMsgDataHandler>(sess);
  return std::make_shared<rawDataHandler>(sess);
}

}  // namespace corsplusgw
