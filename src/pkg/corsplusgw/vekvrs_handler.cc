// The "vekvrs" receive handler: the VRS service's RTCM stream rebuilt for
// the rover. Observations are re-encoded as MSM4 under the request's
// encode type ("enctype"); station messages go out as 1005 with the id
// derived from the station position and coordinates converted from the
// request's "srcItrf" to the plugin's "pubItrf" (a request "pubItrf" wins),
// each followed by the 1033 descriptor with the plugin's overrides; the
// service's message 10 is forwarded ("extmsg" 1) once a station is
// published and read: "err" with "dis" 1 ends the rover's connection with
// "msg" as the reason, "alg" and "info" add template values.
#include <array>
#include <mutex>
#include <shared_mutex>

#include "corekit/clock.h"
#include "corekit/format.h"
#include "hux/goutils/gis/geodesy.h"
#include "hux/goutils/gnss/gnss_time.h"
#include "hux/goutils/gnss/rtcm_any_buf.h"
#include "hux/goutils/gnss/station_1005.h"
#include "hux/goutils/gnss/sv_sig_convert.h"
#include "hux/goutils/utils/bytes_builder.h"
#include "pkg/frontbase/rtcm_rebuild.h"
#include "pkg/corsplusgw/gw_plugin.h"
#include "pkg/corsplusgw/recv_handlers.h"
#include "pkg/corsplusgw/rover_session.h"
#include "hux/goutils/gnss/source_table.h"
#include "vek-plugs/sp/ntrip/periodic_job.h"

namespace corsplusgw {
namespace {

constexpr int64_t kMsgBit = 24;  // bit of the message number in a frame

std::string xyzText(const std::array<double, 3>& p) { return corekit::Sprintf("%.6f %.6f %.3f", p[0], p[1], p[2]); }

class vekVrsDataHandler : public RecvHandler, public KeyValueGetter {
 public:
  vekVrsDataHandler(const std::shared_ptr<NtripSession>& s, const corekit::StrMap& settings) : sess(s) {
    extmsg = static_cast<int8_t>(settings.IntByName("extmsg", 1));
    std::string src = settings.StringByName("srcItrf", "");
    if (src.empty()) src = settings.StringByName("itrf", "");
    srcItrf = gnss::ItrfText2Flag(src);
    if (auto plg = s ? s->Owner() : nullptr) {
      const auto conf = plg->Settings();
      encodeVar = conf->EncType(settings.StringByName("enctype", ""));
      pubItrf = conf->pubItrf;
    }
    if (const std::string pub = settings.StringByName("pubItrf", ""); !pub.empty()) pubItrf = gnss::ItrfText2Flag(pub);
    rtcmEpoch = std::make_unique<gnss::RtcmRawObsEpoch>();
    svDec = gnss::NewGnssSVEpochRtcmDecoder();
    svDec->RtcmRaw().Id = "SVDec";
    svDec->OnSignConvert = gnss::OnSingalConvertFromRtcm;
    svDec->OnRtcmBuf = [this](uint16_t msgId, std::string_view frame) { return onFrame(msgId, frame); };
    svDec->OnEpochFunc = [this](const std::shared_ptr<gnss::GnssSVEpoch>& epoch, int) { onEpoch(*epoch); };
  }

  bool OnRecv(const corekit::Bytes& payload, const std::string&) override {
    std::shared_lock lock(lk);
    auto s = sess.lock();
    if (!s || !svDec) return false;
    cur = s;
    svDec->InputBuf(payload.view());
    cur.reset();
    return true;
  }

  void Close() override {
    std::unique_lock lock(lk);
    svDec.reset();
    rtcmEpoch.reset();
    encodeVar.reset();
    sess.reset();
  }

  std::optional<std::string> GetKeyValue(const std::string& name, const EscapeFunc& esc) override {
    std::lock_guard lock(valueMu);
    if (name == "rtcmTime") return esc(frontbase::TimeString(rtcmT));
    if (name == "rtcmDelay") return esc(corekit::Sprintf("%.1f", gnss::RTKGPSDelaySecs(rtcmT)));
    if (name == "rtcmInfo") return esc(rtcmInfo);
    if (name == "stationid") return esc(std::to_string(stationID));
    if (name == "algInfo") {
      return esc(corekit::Sprintf("t=%s&c=%s&info=%s", frontbase::TimeString(algNrtkT), algRecvChannel, algNrtkInfo));
    }
    if (name == "blh1005") {
      if (xyz1005Pub[0] == 0) return esc("0 0 0");
      return esc(xyzText(gis::EcefXyz2PosiLatLngH(xyz1005Pub[0], xyz1005Pub[1], xyz1005Pub[2])));
    }
    if (name == "xyz1005") return esc(xyzText(xyz1005Pub));
    if (auto it = exinfoMap.find(name); it != exinfoMap.end()) return esc(it->second);
    return std::nullopt;
  }

 private:
  // Under the read lock of lk with cur set, on the delivery thread.
  void post(std::string_view bytes) {
    if (cur && !bytes.empty()) cur->PostBuf(bytes);
  }

  bool onFrame(uint16_t msgId, std::string_view frame) {
    switch (msgId) {
      case 10:
        onMessage10(frame);
        return false;
      case 1005:
      case 1006:
        onStation(frame);
        return false;
      case 1033:
        gnss::DecodeRtcm1033(msg1033, frame, kMsgBit);
        if (auto plg = cur->Owner()) plg->Settings()->EncodeMsg1033(msg1033);
        return false;
      default:
        return true;
    }
  }

  void onStation(std::string_view frame) {
    gnss::Gnss1005Rec rec;
    if (gnss::DecodeRtcm1005V1(rec, frame, kMsgBit) < 0) return;
    auto plg = cur->Owner();
    const std::array<double, 3> xyz{rec.EcefX, rec.EcefY, rec.EcefZ};
    bool send = true;
    if (xyz != xyz1005 || pubFlag == 0) {
      std::array<double, 3> conv = xyz;
      const uint16_t id = frontbase::StationIDOf(xyz);
      send = plg && plg->convertItrf(conv, srcItrf, pubItrf);
      std::lock_guard lock(valueMu);
      stationID = id;
      if (send) {
        xyz1005 = xyz;
        xyz1005Pub = conv;
        pubFlag = 1;
      }
    }
    epochBuf.Reset();
    if (send) {
      rec.EcefX = xyz1005Pub[0];
      rec.EcefY = xyz1005Pub[1];
      rec.EcefZ = xyz1005Pub[2];
      rec.StaId = stationID;
      gnss::EncodeRtcm1005_ALL(rec, epochBuf, 0);
    }
    msg1033.StaId = stationID;
    if (plg) plg->Settings()->EncodeMsg1033(msg1033);
    gnss::EncodeRtcm1033_ALL(msg1033, epochBuf, static_cast<int64_t>(epochBuf.Len()));
    if (epochBuf.Len() > 0 && pubFlag == 1) post(epochBuf.Bytes());
  }

  void onEpoch(gnss::GnssSVEpoch& epoch) {
    {
      std::lock_guard lock(valueMu);
      rtcmT = epoch.GetGpsTime(corekit::Now());
      rtcmInfo = epoch.StatSatNum();
    }
    post(frontbase::EncodeEpochMsm4(epoch, *rtcmEpoch, encodeVar.get(), stationID));
    rtcmEpoch->Clean();
  }

  void onMessage10(std::string_view frame) {
    if (extmsg == 1) {
      // Until a station is published the service's messages are not read.
      if (pubFlag == 0) return;
      post(frame);
    }
    if (!gnss::DecodeGnssRtcmAny(rtcmAny, frame)) return;
    corekit::StrMap m;
    m.URLFormDecode(frontbase::KeepMessageText(rtcmAny.DataBuf));
    const std::string type = m.StringByName("type", "");
    if (type == "err") {
      if (m.StringByName("dis", "") != "1") return;
      // Not here: ending the connection takes the session's write lock,
      // which an event may hold while it waits for this delivery.
      std::weak_ptr<NtripSession> weak = cur;
      ntrip::PostJob(cur->Sid(), [weak, reason = m.StringByName("msg", "")] {
        if (auto s = weak.lock()) s->ReqDis(reason);
      });
      return;
    }
    std::lock_guard lock(valueMu);
    if (type == "alg") {
      algNrtkInfo = m.StringByName("1", "");
      algRecvChannel = m.StringByName("0", "");
      const int64_t secs = m.IntByName("2", 0);
      algNrtkT = secs == 0 ? corekit::Time() : corekit::Time::FromUnix(secs).UTC();
      if (const std::string info = m.StringByName("info", ""); !info.empty()) {
        corekit::StrMap extra;
        extra.URLFormDecode(info);
        for (auto& [k, v] : extra) exinfoMap[k] = std::move(v);
      }
    } else if (type == "info") {
      for (auto& [k, v] : m) {
        if (k != "type") exinfoMap[k] = std::move(v);
      }
    }
  }

  std::shared_mutex lk;  // the decode path (read) against Close (write)
  std::weak_ptr<NtripSession> sess;
  std::shared_ptr<NtripSession> cur;  // the session of the payload in hand
  int8_t extmsg = 1;
  uint8_t srcItrf = 0, pubItrf = 0;
  std::shared_ptr<const gnss::EncodeVars> encodeVar;
  std::unique_ptr<gnss::GnssSVEpochRtcmDecoder> svDec;
  std::unique_ptr<gnss::RtcmRawObsEpoch> rtcmEpoch;
  utils::BytesBuilder epochBuf;
  gnss::Gnss1033Rec msg1033;
  gnss::GnssRtcmAnyBuf rtcmAny;
  std::array<double, 3> xyz1005{};
  int8_t pubFlag = 0;
  // The values, read by templates on other threads.
  std::mutex valueMu;
  uint16_t stationID = 0;
  std::array<double, 3> xyz1005Pub{};
  corekit::Time rtcmT, algNrtkT;
  std::string rtcmInfo, algNrtkInfo, algRecvChannel;
  corekit::StrMap exinfoMap;
};

}  // namespace

std::shared_ptr<RecvHandler> newVekVrsDataHandler(const std::shared_ptr<NtripSession>& sess,
                                                  const corekit::StrMap& settings) {
  return std::make_shared<vekVrsDataHandler>(sess, settings);
}

}  // namespace corsplusgw
