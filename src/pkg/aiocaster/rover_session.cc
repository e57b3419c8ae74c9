#include "pkg/aiocaster/rover_session.h"

#include "corekit/clock.h"
#include "corekit/format.h"
#include "corekit/time_text.h"
#include "corekit/url_form.h"
#include "hux/goutils/gis/geodesy.h"
#include "hux/goutils/gis/gga_position.h"
#include "hux/goutils/gnss/gnss_time.h"
#include "pkg/aiocaster/aio_plugin.h"
#include "pkg/aiocaster/request_point.h"
#include "pkg/frontbase/account_texts.h"
#include "pkg/vekcomm/itrf_flag.h"

namespace aiocaster {
namespace {

std::string blhText(const std::array<double, 3>& p) { return corekit::Sprintf("%.6f %.6f %.3f", p[0], p[1], p[2]); }

// A subscription the session let go of, closed once the session's lock is
// released: closing waits for deliveries under way, which take that lock.
struct ClosingSub {
  std::shared_ptr<sputils::SpBaseSub> sub;
  ~ClosingSub() {
    if (sub) (void)sub->Close();
  }
};

}  // namespace

std::atomic<int32_t>& AliveSessions() {
  static std::atomic<int32_t> n{0};
  return n;
}

NtripSession::NtripSession(ntripcaster::ClientPtr conn, std::weak_ptr<CasterGWPlg> plg,
                           std::weak_ptr<frontbase::RoverAdapter> adp)
    : RoverBase(AliveSessions()),
      owner(std::move(plg)),
      casterAdp(std::move(adp)),
      c(std::move(conn)) {}

void NtripSession::step(const char* label) { debugMsg = "[" + corekit::NowIDString() + "]" + label; }
void NtripSession::stepBare(const char* label) { debugMsg = label; }

corekit::Error NtripSession::Close() {
  std::shared_ptr<frontbase::RoverAdapter> adp;
  {
    std::unique_lock lock(lk);
    std::lock_guard out(outMu);
    c.reset();
    owner.reset();
    adp = casterAdp.lock();
    casterAdp.reset();
    ggaDecoder.reset();
    bynode.reset();
    SetUpstreamItem(nullptr);
    attrMap.clear();
    pubBufFunc = nullptr;
    rtcmDec.reset();
    svDec.reset();
    rtcmEpoch.reset();
  }
  if (adp) adp->Remove(sid);
  return {};
}

std::optional<std::string> NtripSession::innerGetValue(const std::string& name, const frontbase::EscapeFunc& esc,
                                                       bool withPass) {
  std::optional<std::string> v = ownValue(name, withPass);
  if (!v) {
    auto it = attrMap.find(name);
    if (it == attrMap.end()) return std::nullopt;
    v = it->second;
  }
  return v->empty() ? std::string() : esc(*v);
}

std::optional<std::string> NtripSession::ownValue(const std::string& name, bool withPass) {
  if (name == "sid") return sid;
  if (name == "user") return user;
  if (name == "pass" && withPass) return pass;
  if (name == "useragent") return userAgent;
  if (name == "reqservice" || name == "mp") return mp;
  if (name == "stationid") return std::to_string(stationID);
  if (name == "gga") return ggaText;
  if (name == "substatus") return sub ? sub->GetStatus({}) : std::string();
  if (name == "from") return from;
  if (name == "unixsecs") return std::to_string(corekit::NowUnix());
  if (name == "blh1005") {
    if (!havePub) return std::string("0 0 0");
    return blhText(gis::EcefXyz2PosiLatLngH(xyz1005Pub[0], xyz1005Pub[1], xyz1005Pub[2]));
  }
  if (name == "xyz1005") return blhText(xyz1005Pub);
  if (name == "sendcachesize") return std::to_string(c ? c->GetPendingBytesSize() : 0);
  if (name == "sendBytes") return std::to_string(sendBytes.load());
  if (name == "recvBytes") return std::to_string(recvBytes.load());
  if (name == "rtcmTime") return frontbase::TimeString(rtcmT);
  if (name == "rtcmDelay") return corekit::Sprintf("%.1f", gnss::RTKGPSDelaySecs(rtcmT));
  if (name == "rtcmInfo") return rtcmInfo;
  if (name == "algInfo") {
    return corekit::Sprintf("t=%s&c=%s&info=%s", frontbase::TimeString(algNrtkT), corekit::UrlEncode0(algRecvChannel),
                            corekit::UrlEncode0(algNrtkInfo));
  }
  return std::nullopt;
}

NtripSession::Row NtripSession::RowFields() {
  std::shared_lock lock(lk);
  std::lock_guard out(outMu);  // deliveries write the step and RTCM time under it
  return {sid, user, userAgent, debugMsg, loginT, rtcmT};
}

std::string NtripSession::FillRowTemplate(const std::string& templ) {
  std::shared_lock lock(lk);
  std::lock_guard out(outMu);
  return frontbase::FillTemplate(templ, [&](const std::string& n) { return innerGetValue(n, frontbase::EscapeJson); });
}

void NtripSession::OnLogin(const ntripcaster::NtripRequestHead& head) {
  std::unique_lock lock(lk);
  step("auth-0");
  auto plg = owner.lock();
  if (!plg) return;
  authFlag = ntripcaster::kAuthAccepted;
  mp = head.Mp;
  std::tie(user, pass, std::ignore) = head.ExtractBasicAuth();
  from = head.ExtractXForwaredForEx(c ? c->RemoteAddr() : "");
  userAgent = head.ExtractUserAgent();
  loginT = corekit::Now();
  step("auth-1");
  if (auto h = plg->MpHandler(); h && !h->MpExists(mp)) {
    authFlag = ntripcaster::kAuthBadMountPoint;
    step("auth-2");
    return;
  }
  step("auth-3");
  auto [reply, err] = plg->AuthLogin(*this);
  if (err) {
    RefuseFor(err.Error());
    step("auth-4");
    const std::string msg = err.Error();
    plg->TracePub(*this, plg->Settings()->traceLoginTempl, [&](const std::string& n) -> std::optional<std::string> {
      if (n == "msg") return msg;
      return std::nullopt;
    });
    step("auth-5");
    return;
  }
  authResp = std::move(reply);
  loggedIn = true;
  // Listed before its reply goes out: a later login of the account can
  // cut it from the moment the rover may think itself in.
  frontbase::ListRover(shared_from_this(), c, user, frontbase::kPingInterval);
  step("auth-9");
}

void NtripSession::applyAttrs(const std::string& urlForm) {
  corekit::StrMap m;
  m.URLFormDecode(urlForm);
  for (auto& [k, v] : m) attrMap[k] = std::move(v);
}

void NtripSession::OnConnected() {
  std::unique_lock lock(lk);
  step("Connected-0");
  auto plg = owner.lock();
  if (auto adp = casterAdp.lock()) adp->ntripClientN.fetch_add(1);
  if (!plg) return;
  const auto settings = plg->Settings();
  pubItrf = settings->pubItrf;
  if (auto h = plg->MpHandler()) {
    const std::any data = h->GetMpData(mp);
    if (const auto* text = std::any_cast<std::string>(&data)) applyAttrs(*text);
  }
  applyAttrs(authResp);
  {
    std::lock_guard out(outMu);
    msg1033Flag = settings->msg1033.empty() ? 0 : 1;
  }
  encodeTypeId = attrMap.StringByName("enctype", "");
  encodeVar = plg->GetEncType(encodeTypeId);
  std::string frame = attrMap.StringByName("pubItrf", "");
  if (frame.empty()) frame = attrMap.StringByName("itrf", "");
  if (!frame.empty()) pubItrf = vekcomm::ItrfText2Flag(frame);
  extmsg = static_cast<int8_t>(attrMap.IntByName("extmsg", 1));
  step("Connected-1");
  checkInit(*plg);
  plg->TracePub(*this, settings->traceLoginTempl, [](const std::string& n) -> std::optional<std::string> {
    if (n == "msg") return std::string();
    return std::nullopt;
  });
  step("Connected-9");
}

void NtripSession::OnData(const corekit::Bytes& bytes) {
  ClosingSub closing;
  std::unique_lock lock(lk);
  step("data-0");
  auto plg = owner.lock();
  if (!plg) return;
  CountRecv(bytes.size());
  step("data-1");
  if (!ggaDecoder) return;
  // Only the first usable sentence of a block is looked at; a sentence that
  // is no position (bad checksum, out of range, 0/0) never moves the rover.
  gis::NMEA gga;
  bool found = false;
  for (char ch : bytes.view()) {
    if (ggaDecoder->InputByte(static_cast<uint8_t>(ch)) != 1) continue;
    gis::NMEA rec;
    std::array<double, 3> blh{};
    if (gis::ReadGGAPosition(rec, ggaDecoder->GetGGA(), blh) == gis::GGAStatus::kOK) {
      gga = std::move(rec);
      found = true;
      break;
    }
  }
  if (!found) return;
  step("data-2");
  ggaText = gga.NMEAStr;
  plg->TracePub(*this, plg->Settings()->traceNmeaTempl, [&](const std::string& n) -> std::optional<std::string> {
    if (n == "gga") return ggaText;
    return std::nullopt;
  });
  blh0 = gga.GetPosiBLH();
  step("data-3");
  if (corekit::Error err = plg->AuthPing(*this)) {
    if (c) c->ReqDis(ntripcaster::kReasonAuthError);
    return;
  }
  step("data-4");
  if (checkSwitchRequestPosition(gga) && switchDue(*plg)) {
    step("data-5");
    closing.sub = checkResetSession();
  }
  if (!sub) {
    step("data-6");
    checkStartSession(gga);
  }
  step("data-9");
}

bool NtripSession::checkSwitchRequestPosition(const gis::NMEA& gga) {
  if (belongBlh[0] == 0 && belongBlh[1] == 0) return false;
  auto plg = owner.lock();
  if (!plg) return false;
  const std::array<double, 3> cell = BelongGridBlh(*plg, gga);
  if (cell == belongBlh) return false;
  const double maxDis = plg->Settings()->gridMaxDisM;
  return !(maxDis > 0 && maxDis > gis::CalcuDis(gga.GetLng(), gga.GetLat(), belongBlh[1], belongBlh[0]));
}

bool NtripSession::switchDue(CasterGWPlg& plg) {
  const corekit::Duration every = plg.Settings()->upstreamSwitchInterval;
  if (corekit::SteadyNanos() - upstreamOpenedAt >= every) return true;
  plg.NoteFailure("upstream switch held",
                  corekit::Sprintf("upstream change held back: rover %s (user %s) left its cell within %.1fs of the last one",
                                   sid, user, static_cast<double>(every) / corekit::Second));
  return false;
}

std::shared_ptr<sputils::SpBaseSub> NtripSession::checkResetSession() {
  auto plg = owner.lock();
  if (!plg) return nullptr;
  if (bynode) {
    plg->releaseByPassNode(bynode);
    bynode.reset();
    SetUpstreamItem(nullptr);
    step("reset-1");
  }
  if (sub) {
    {
      std::lock_guard out(outMu);
      pubFlag = 0;
    }
    step("reset-2");
    subGen.fetch_add(1);  // what the old upstream still delivers is dropped
    step("reset-3");
    return std::exchange(sub, nullptr);
  }
  return nullptr;
}

std::string NtripSession::fillConnStr(const std::string& connstr, const gis::NMEA& gga) {
  auto plg = owner.lock();
  std::optional<std::array<double, 3>> req;
  auto point = [&]() -> const std::array<double, 3>& {
    if (!req) req = plg ? RequestBlh(*plg, gga) : gga.GetPosiBLH();
    backendReqBlh = *req;
    return *req;
  };
  return frontbase::FillTemplate(connstr, [&](const std::string& name) -> std::optional<std::string> {
    if (name == "blh") {
      const auto& p = point();
      return corekit::Sprintf("%.6f,%.6f,%.2f", p[0], p[1], p[2]);
    }
    if (name == "gga") {
      const auto& p = point();
      gis::NMEA moved = gga;
      moved.SetLat(p[0]);
      moved.SetLng(p[1]);
      moved.SetHeight(p[2]);
      return moved.Encode();
    }
    return std::nullopt;
  });
}

void NtripSession::checkStartSession(const gis::NMEA& gga) {
  auto plg = owner.lock();
  if (!plg) return;
  auto [item, err] = plg->getByPassNode("", gga.GetLng(), gga.GetLat(), gga.GetHeight());
  if (err) {
    const std::string text = "分类异常:" + err.Error();
    plg->NoteFailure(text, text);
    return;
  }
  bynode = item;
  bynodeId = item->GetID();
  upstreamOpenedAt = corekit::SteadyNanos();
  SetUpstreamItem(item);
  belongBlh = BelongGridBlh(*plg, gga);
  std::string connstr;
  const std::any data = item->GetData();
  if (const auto* t = std::any_cast<std::string>(&data)) connstr = *t;
  const std::string text = fillConnStr(connstr, gga);
  sub = sputils::NewSpBaseSub("CASTER", plg->GetPlugID());
  corekit::StrMap m;
  m.URLFormDecode(text);
  std::string frame = m.StringByName("srcItrf", "");
  if (frame.empty()) frame = m.StringByName("itrf", "");
  srcItrf = vekcomm::ItrfText2Flag(frame);
  for (const auto& [k, v] : m) attrMap.emplace(k, v);
  std::weak_ptr<NtripSession> weak = weak_from_this();
  const uint64_t gen = subGen.load();
  corekit::Error bindErr =
      sub->ReloadConfMap(m, [weak, gen](const std::string&, const std::string&, const corekit::Args& a) {
        if (auto self = weak.lock()) return self->onRecvSub(gen, a);
        return false;
      });
  if (bindErr) plg->LogWarnMessage(2, "sub失败:%s", bindErr.Error());
}

void NtripSession::OnPingTimer() {
  std::unique_lock lock(lk);
  auto plg = owner.lock();
  if (!plg || !loggedIn || !c) return;
  if (plg->AuthPing(*this)) c->ReqDis(ntripcaster::kReasonAuthError);
}

void NtripSession::OnClosed(const std::string& reason) {
  ClosingSub closing;
  frontbase::UnlistRover(*this);
  std::unique_lock lock(lk);
  // A timer ping still queued must not bring the released session back.
  loggedIn = false;
  step("dis-0");
  auto plg = owner.lock();
  if (plg) {
    step("dis-1");
    plg->TracePub(*this, plg->Settings()->traceLogoutTempl, [&](const std::string& n) -> std::optional<std::string> {
      if (n == "msg") return reason;
      return std::nullopt;
    });
    step("dis-2");
    plg->AuthLogout(*this);
    step("dis-3");
  }
  closing.sub = checkResetSession();
  if (auto adp = casterAdp.lock()) adp->ntripClientN.fetch_sub(1);
  step("dis-9");
}

}  // namespace aiocaster
