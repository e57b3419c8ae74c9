// The RTCM road of a rover session: what the upstream's bytes become at
// decode level 0 (unchanged), 1 (station messages converted into the
// rover's frame, 1033 rewritten, the rest once a station is published) and
// 2 (observations re-encoded as MSM4 under the session's options).
#include <cmath>

#include "corekit/clock.h"
#include "corekit/utf8.h"
#include "hux/goutils/gis/geodesy.h"
#include "hux/goutils/gnss/epoch_packer.h"
#include "hux/goutils/gnss/gnss_time.h"
#include "hux/goutils/gnss/rtcm_bits.h"
#include "hux/goutils/gnss/station_1005.h"
#include "hux/goutils/gnss/sv_epoch_convert.h"
#include "hux/goutils/gnss/sv_sig_convert.h"
#include "pkg/aiocaster/aio_plugin.h"
#include "pkg/aiocaster/rover_session.h"
#include "pkg/frontbase/rtcm_rebuild.h"
#include "pkg/vekcomm/factories.h"

namespace aiocaster {
namespace {

constexpr int64_t kMsgBit = 24;  // bit of the message number in a frame

}  // namespace

void NtripSession::checkInit(CasterGWPlg& plg) {
  auto [dec, err] = vekcomm::CheckGetGGADecoderStr(plg.Settings()->ggaMakerConfig);
  ggaDecoder = err ? nullptr : dec;
  std::lock_guard out(outMu);
  if (!encodeVar) {
    const int8_t lvl = plg.DecodeLevel();
    if (lvl != 2) {
      decodeLevel = (plg.HasFramePlugin() || lvl == 1) ? 1 : 0;
      if (decodeLevel == 1) {
        pubBufFunc = [this](const corekit::Bytes& b) { onRecvDecodeLvl1(b.view()); };
      } else {
        pubBufFunc = [this](const corekit::Bytes& b) { postShared(b); };
      }
      return;
    }
    auto def = std::make_shared<gnss::EncodeVars>();
    def->BD2_enable = true;
    def->BD3_enable = true;
    def->LoadFromUrlEncode("SYS=GRCEJ&BD2=1&BD3=1");
    encodeVar = def;
  }
  decodeLevel = 2;
  rtcmEpoch = std::make_unique<gnss::RtcmRawObsEpoch>();
  svDec = gnss::NewGnssSVEpochRtcmDecoder();
  svDec->RtcmRaw().Id = "SVDec";
  svDec->OnSignConvert = gnss::OnSingalConvertFromRtcm;
  svDec->OnRtcmBuf = [this](uint16_t msgId, std::string_view frame) { return onLvl2Frame(msgId, frame); };
  svDec->OnEpochFunc = [this](const std::shared_ptr<gnss::GnssSVEpoch>& epoch, int) { onEpochInput(*epoch); };
  pubBufFunc = [this](const corekit::Bytes& b) { onRecvDecodeLvl2(b.view()); };
}

bool NtripSession::onRecvSub(uint64_t gen, const corekit::Args& args) {
  if (args.size() < 2) return false;
  const auto* code = std::any_cast<int64_t>(&args[0]);
  const auto* bytes = std::any_cast<corekit::Bytes>(&args[1]);
  if (!code || *code != 0 || !bytes) return false;
  std::shared_lock lock(lk);
  if (gen != subGen.load()) return false;
  std::lock_guard out(outMu);
  if (!c) {
    stepBare("onRecvSub-90");
    return false;
  }
  if (!pubBufFunc) return false;
  outClient = c.get();
  pubBufFunc(*bytes);
  outClient = nullptr;
  return false;
}

void NtripSession::post(std::string_view bytes) {
  if (!outClient || bytes.empty()) return;
  if (!outClient->PostBuf(bytes)) CountSent(bytes.size());
}

void NtripSession::postShared(const corekit::Bytes& block) {
  if (!outClient || block.empty()) return;
  if (!outClient->PostBytes(block)) CountSent(block.size());
}

void NtripSession::onRecvDecodeLvl1(std::string_view bytes) {
  if (!rtcmDec) {
    rtcmDec = gnss::NewRtcm32RawBufDecoder("");
    rtcmDec->OnRtcmBuf = [this](std::string_view frame) { onLvl1Frame(std::string(frame)); };
  }
  rtcmDec->InputBuf(bytes);
}

void NtripSession::onLvl1Frame(std::string_view frame) {
  const int64_t id = gnss::GetRtcmMsgId(frame, kMsgBit);
  switch (id) {
    case 10:
      onMessageExtend10(frame);
      return;
    case 1005:
    case 1006:
      onMessage1005(frame, false);
      return;
    case 1033:
      onMessage1033(frame, false);
      return;
    default: {
      const gnss::RtcmBufInfo info = gnss::ExtractInfoFromRtcmBuf(frame, kMsgBit);
      if (info.EpochMs != 0) rtcmT = gnss::TOW2Time(corekit::Now(), info.EpochMs);
      if (pubFlag == 1) post(frame);
    }
  }
}

void NtripSession::onRecvDecodeLvl2(std::string_view bytes) { svDec->InputBuf(bytes); }

bool NtripSession::onLvl2Frame(uint16_t msgId, std::string_view frame) {
  switch (msgId) {
    case 10:
      onMessageExtend10(frame);
      return false;
    case 1005:
    case 1006:
      onMessage1005(frame, true);
      return false;
    case 1033:
      onMessage1033(frame, true);
      return false;
    default:
      return true;
  }
}

void NtripSession::onMessage1005(std::string_view frame, bool lvl2) {
  gnss::Gnss1005Rec rec;
  if (gnss::DecodeRtcm1005V1(rec, frame, kMsgBit) < 0) return;
  const std::array<double, 3> xyz{rec.EcefX, rec.EcefY, rec.EcefZ};
  if (xyz != xyz1005) {
    stationID = lvl2 ? frontbase::StationIDOf(xyz) : rec.StaId;
    xyz1005 = xyz;
  }
  epochBuf.Reset();
  auto plg = owner.lock();
  std::array<double, 3> conv = xyz;
  if (plg && plg->convertItrf(conv, srcItrf, pubItrf, this)) {
    xyz1005Pub = conv;
    havePub = true;
    rec.EcefX = conv[0];
    rec.EcefY = conv[1];
    rec.EcefZ = conv[2];
    rec.StaId = stationID;
    gnss::EncodeRtcm1005_ALL(rec, epochBuf, 0);
    pubFlag = 1;
  }
  if (lvl2) {
    msg1033.StaId = stationID;
    if (plg) plg->encodeMsg1033(msg1033);
    gnss::EncodeRtcm1033_ALL(msg1033, epochBuf, static_cast<int64_t>(epochBuf.Len()));
  }
  if (epochBuf.Len() > 0 && pubFlag == 1) post(epochBuf.Bytes());
}

void NtripSession::onMessage1033(std::string_view frame, bool lvl2) {
  if (lvl2) {
    gnss::DecodeRtcm1033(msg1033, frame, kMsgBit);
    return;
  }
  if (pubFlag != 1) return;
  if (msg1033Flag != 1) {
    post(frame);
    return;
  }
  gnss::DecodeRtcm1033(msg1033, frame, kMsgBit);
  msg1033.StaId = stationID;
  if (auto plg = owner.lock()) plg->encodeMsg1033(msg1033);
  epochBuf.Reset();
  gnss::EncodeRtcm1033_ALL(msg1033, epochBuf, 0);
  post(epochBuf.Bytes());
}

void NtripSession::onMessageExtend10(std::string_view frame) {
  if (extmsg == 1 && pubFlag == 1) post(frame);
  if (gnss::DecodeGnssRtcmAny(rtcmAny, frame)) onGnssAnyMsg();
}

void NtripSession::onGnssAnyMsg() {
  corekit::StrMap m;
  m.URLFormDecode(frontbase::KeepMessageText(rtcmAny.DataBuf));
  if (m.StringByName("type", "") != "alg") return;
  algNrtkInfo = m.StringByName("1", "");
  algRecvChannel = m.StringByName("0", "");
  const int64_t secs = m.IntByName("2", 0);
  algNrtkT = secs == 0 ? corekit::Time() : corekit::Time::FromUnix(secs);
}

void NtripSession::onEpochInput(gnss::GnssSVEpoch& epoch) {
  rtcmT = epoch.GetGpsTime(corekit::Now());
  rtcmInfo = epoch.StatSatNum();
  encodeRtcmVek(epoch);
  rtcmEpoch->Clean();
}

void NtripSession::encodeRtcmVek(gnss::GnssSVEpoch& epoch) {
  post(frontbase::EncodeEpochMsm4(epoch, *rtcmEpoch, encodeVar.get(), stationID));
}

}  // namespace aiocaster
