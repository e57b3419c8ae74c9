#include "pkg/corsplusgw/rover_session.h"

#include <algorithm>

#include "corekit/format.h"
#include "corekit/time_text.h"
#include "hux/goutils/gis/gga_position.h"
#include "pkg/corsplusgw/gw_plugin.h"
#include "pkg/frontbase/account_texts.h"
#include "pkg/vekcomm/factories.h"

namespace corsplusgw {
namespace {

std::string trimmedSetting(const corekit::StrMap& m, const std::string& key) {
  std::string v = m.StringByName(key, "");
  const size_t b = v.find_first_not_of(" \r\n\t");
  if (b == std::string::npos) return "";
  return v.substr(b, v.find_last_not_of(" \r\n\t") + 1 - b);
}

std::vector<std::string> splitList(const std::string& text) {
  std::vector<std::string> out;
  size_t from = 0;
  for (size_t at; (at = text.find(',', from)) != std::string::npos; from = at + 1) out.push_back(text.substr(from, at - from));
  out.push_back(text.substr(from));
  return out;
}

std::string joinList(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& s : items) {
    if (!out.empty()) out += ",";
    out += s;
  }
  return out;
}

ValueLookup withMsg(const std::string& msg) {
  return [msg](const std::string& n) -> std::optional<std::string> {
    if (n == "msg") return msg;
    return std::nullopt;
  };
}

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

std::optional<std::string> NtripSession::innerGetValue(const std::string& name, const EscapeFunc& esc,
                                                       bool withPass) {
  if (auto v = ownValue(name, withPass)) return esc(*v);
  if (auto it = attrMap.find(name); it != attrMap.end() && !it->second.empty()) return esc(it->second);
  if (requestList) return requestList->GetKeyValue(name, esc);
  return std::nullopt;
}

std::optional<std::string> NtripSession::ownValue(const std::string& name, bool withPass) {
  if (name == "sid") return sid;
  if (name == "user") return user;
  if (name == "pass") {
    if (withPass) return pass;
    return std::nullopt;
  }
  if (name == "useragent") return userAgent;
  if (name == "reqservice" || name == "mp") return mp;
  if (name == "from") return from;
  if (name == "unixsecs") return std::to_string(corekit::NowUnix());
  if (name == "sendcachesize") return std::to_string(c ? c->GetPendingBytesSize() : 0);
  if (name == "sendBytes") return std::to_string(sendBytes.load());
  if (name == "recvBytes") return std::to_string(recvBytes.load());
  if (name == "srclst") return joinList(srcLst);
  if (name == "disreason") return disReason;
  return std::nullopt;
}

NtripSession::Row NtripSession::RowFields() {
  std::shared_lock lock(lk);
  return {sid, user, debugStep};
}

std::string NtripSession::FillRowTemplate(const std::string& templ) {
  std::shared_lock lock(lk);
  return ReplacePlaceholderEx(templ, [&](const std::string& n) { return innerGetValue(n, frontbase::EscapeJson); });
}

std::string NtripSession::RenderLocked(const std::function<std::string(NtripSession&)>& fn) {
  std::shared_lock lock(lk);
  return fn(*this);
}

void NtripSession::trace(CasterGWPlg& plg, const std::string& templ, const ValueLookup& own) {
  plg.TracePub(*this, templ, own);
}

corekit::Error NtripSession::Close() {
  std::shared_ptr<MultiRequestHandler> reqs;
  {
    std::unique_lock lock(lk);
    c.reset();
    reqs = requestList;
  }
  // Outside the lock: upstream deliveries are not held up by a close.
  if (reqs) reqs->Close();
  SetUpstreamItems({});
  std::shared_ptr<frontbase::RoverAdapter> adp;
  {
    std::unique_lock lock(lk);
    adp = casterAdp.lock();
    casterAdp.reset();
    requestList.reset();
    mp.clear();
    owner.reset();
    ggaDecoder.reset();
    attrMap.clear();
  }
  if (adp) adp->Remove(sid);
  return {};
}

void NtripSession::OnLogin(const ntripcaster::NtripRequestHead& head) {
  std::unique_lock lock(lk);
  auto plg = owner.lock();
  if (!plg) return;
  debugStep = "CasterPubTypeAuth";
  authFlag = ntripcaster::kAuthAccepted;
  mp = head.Mp;
  std::tie(user, pass, std::ignore) = head.ExtractBasicAuth();
  from = head.ExtractXForwaredForEx(c ? c->RemoteAddr() : "");
  userAgent = head.ExtractUserAgent();
  if (auto h = plg->MpHandler()) {
    if (!h->MpExists(mp)) {
      authFlag = ntripcaster::kAuthBadMountPoint;
      debugStep = "AUTH_InvalidMountPoint";
      trace(*plg, plg->Settings()->traceLoginTempl, withMsg("Invalid MountPoint " + mp));
      return;
    }
    const std::any data = h->GetMpData(mp);
    if (const auto* text = std::any_cast<std::string>(&data)) mpAttrText = *text;
  }
  auto [reply, err] = plg->AuthLogin(*this);
  if (err) {
    RefuseFor(err.Error());
    trace(*plg, plg->Settings()->traceLoginTempl, withMsg(err.Error()));
    return;
  }
  authResp = std::move(reply);
  loggedIn = true;
  // Listed before its reply goes out: a later login of the account can
  // cut it from the moment the rover may think itself in.
  frontbase::ListRover(shared_from_this(), c, user, frontbase::kPingInterval);
}

void NtripSession::reloadAttr(const std::string& text) {
  corekit::StrMap m;
  m.URLFormDecode(text);
  for (auto& [k, v] : m) attrMap[k] = std::move(v);
  if (const std::string src = trimmedSetting(attrMap, "src"); !src.empty()) srcLst = splitList(src);
  if (const std::string add = trimmedSetting(attrMap, "addsrc"); !add.empty()) {
    for (auto& name : splitList(add)) {
      if (std::find(srcLst.begin(), srcLst.end(), name) == srcLst.end()) srcLst.push_back(std::move(name));
    }
  }
}

void NtripSession::OnConnected() {
  std::unique_lock lock(lk);
  if (auto adp = casterAdp.lock()) adp->ntripClientN.fetch_add(1);
  auto plg = owner.lock();
  if (!plg) return;
  debugStep = "CasterPubTypeConnected";
  const auto settings = plg->Settings();
  reloadAttr(settings->sessionAttrTempl);
  reloadAttr(mpAttrText);
  reloadAttr(authResp);
  debugStep = "checkInit";
  checkInit(*plg);
  debugStep.clear();
  trace(*plg, settings->traceLoginTempl, withMsg(""));
}

void NtripSession::checkInit(CasterGWPlg& plg) {
  auto [dec, err] = vekcomm::CheckGetGGADecoderStr(plg.Settings()->ggaMakerConfig);
  ggaDecoder = err ? nullptr : dec;
  requestList = std::make_shared<MultiRequestHandler>();
  std::vector<bypass::ByPassItemPtr> nodes;
  for (const auto& source : srcLst) checkAddRequest(plg, source, nodes);
  SetUpstreamItems(std::move(nodes));
}

bool NtripSession::checkAddRequest(CasterGWPlg& plg, const std::string& source,
                                   std::vector<bypass::ByPassItemPtr>& nodes) {
  bypass::ByPassItemPtr node = plg.GetSourceNode(source);
  if (!node) {
    const std::string text = corekit::Sprintf("找不到[%s]数据源节点", source);
    plg.NoteFailure(text, text);
    return false;
  }
  corekit::StrMap settings;
  const std::any data = node->GetData();
  if (const auto* t = std::any_cast<std::string>(&data)) settings.URLFormDecode(*t);
  const std::string prefix = source + ".";
  for (const auto& [k, v] : attrMap) {
    if (k.size() > prefix.size() && k.starts_with(prefix)) settings[k.substr(prefix.size())] = v;
  }
  const std::string type = settings.StringByName("requestType", "");
  auto self = shared_from_this();
  std::shared_ptr<Request> req = type == "vrs" ? NewVrsRequest(self, std::move(settings), node)
                                 : type == "mq" ? NewMqRequest(self, std::move(settings), node)
                                                : NewRawRequest(self, std::move(settings), node);
  if (requestList->AddRequest(source, req)) {
    nodes.push_back(std::move(node));
    return true;
  }
  req->Close();
  return false;
}

bool NtripSession::extractGGA(const corekit::Bytes& bytes, gis::NMEA& rec) {
  if (!ggaDecoder) return false;
  for (char ch : bytes.view()) {
    if (ggaDecoder->InputByte(static_cast<uint8_t>(ch)) != 1) continue;
    gis::NMEA r;
    std::array<double, 3> blh{};
    if (gis::ReadGGAPosition(r, ggaDecoder->GetGGA(), blh) == gis::GGAStatus::kOK) {
      rec = std::move(r);
      return true;
    }
  }
  return false;
}

void NtripSession::OnData(const corekit::Bytes& bytes) {
  std::unique_lock lock(lk);
  auto plg = owner.lock();
  if (!plg) return;
  debugStep = "CasterPubTypeData";
  CountRecv(bytes.size());
  gis::NMEA gga;
  if (!extractGGA(bytes, gga)) return;
  const std::string sentence = gga.NMEAStr;
  if (requestList) requestList->DoGGARequest(sentence, gga);
  const std::string h = corekit::Sprintf("%.3f", gga.GetHeight());
  trace(*plg, plg->Settings()->traceNmeaTempl, [&](const std::string& n) -> std::optional<std::string> {
    if (n == "gga") return sentence;
    if (n == "h") return h;
    return std::nullopt;
  });
  if (corekit::Error err = plg->AuthPing(*this)) {
    if (c) c->ReqDis(ntripcaster::kReasonAuthError);
    return;
  }
  debugStep.clear();
}

void NtripSession::OnPingTimer() {
  std::unique_lock lock(lk);
  auto plg = owner.lock();
  if (!plg || !loggedIn || !c) return;
  if (plg->AuthPing(*this)) c->ReqDis(ntripcaster::kReasonAuthError);
}

void NtripSession::OnClosed(const std::string& reason) {
  frontbase::UnlistRover(*this);
  std::unique_lock lock(lk);
  // A timer ping still queued must not bring the released session back.
  loggedIn = false;
  if (disflag == 0) {
    disflag = 1;
    disReason = reason;
  }
  if (auto plg = owner.lock()) {
    trace(*plg, plg->Settings()->traceLogoutTempl, withMsg(reason));
    plg->AuthLogout(*this);
  }
  if (auto adp = casterAdp.lock()) adp->ntripClientN.fetch_sub(1);
  debugStep = "CasterPubTypeDisconnected";
}

bool NtripSession::PostBuf(std::string_view bytes) {
  std::shared_lock lock(lk);
  if (!c || c->PostBuf(bytes)) return false;
  CountSent(bytes.size());
  return true;
}

bool NtripSession::PostBytes(const corekit::Bytes& block) {
  std::shared_lock lock(lk);
  if (!c || c->PostBytes(block)) return false;
  CountSent(block.size());
  return true;
}

ntripcaster::ClientPtr NtripSession::Conn() {
  std::shared_lock lock(lk);
  return c;
}

void NtripSession::ReqDis(const std::string& reason) {
  std::unique_lock lock(lk);
  if (disflag != 0) return;
  disflag = 1;
  disReason = reason;
  if (c) c->ReqDis(ntripcaster::kReasonClosed);
}

}  // namespace corsplusgw
