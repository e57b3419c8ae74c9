#include "pkg/corsplusgw/requests.h"

#include <charconv>
#include <chrono>
#include <thread>
#include <vector>

#include "corekit/format.h"
#include "pkg/corsplusgw/gw_plugin.h"
#include "pkg/corsplusgw/rover_session.h"
#include "vek-plugs/sp/sputils/sp_object.h"

namespace corsplusgw {
namespace {

int64_t decimalOr0(const std::string& s) {
  int64_t v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  return ec == std::errc() && end == s.data() + s.size() ? v : 0;
}

// The members under prefix key + "." without it.
corekit::StrMap membersOf(const corekit::StrMap& m, const std::string& key) {
  corekit::StrMap out;
  const std::string prefix = key + ".";
  for (const auto& [k, v] : m) {
    if (k.size() > prefix.size() && k.starts_with(prefix)) out[k.substr(prefix.size())] = v;
  }
  return out;
}

// The text of key, else its members as URL-form text (with "action" among
// them only when actionInText); action takes the members' "action".
std::string templateOf(const corekit::StrMap& m, const std::string& key, bool actionInText, int64_t& action) {
  std::string t = m.StringByName(key, "");
  if (!t.empty()) return t;
  corekit::StrMap members = membersOf(m, key);
  if (members.empty()) return "";
  action = decimalOr0(members.StringByName("action", ""));
  if (!actionInText) members.erase("action");
  return members.URLEncode0();
}

// The front end whose page shows the failures of the request's objects.
std::string ownerId(const NtripSession& s) {
  auto plg = s.Owner();
  return plg ? plg->GetPlugID() : "";
}

// Setting values rendered from the session's URL-escaped values.
corekit::StrMap rendered(NtripSession& s, const corekit::StrMap& m) {
  corekit::StrMap out;
  const ValueLookup look = [&](const std::string& n) { return s.innerGetValue(n, frontbase::EscapeUrl); };
  for (const auto& [k, v] : m) out[k] = ReplacePlaceholderEx(v, look, false);
  return out;
}

}  // namespace

Request::Request(Kind k, const std::shared_ptr<NtripSession>& s, corekit::StrMap settings, bypass::ByPassItemPtr n)
    : kind(k), sess(s), node(std::move(n)), attrMap(std::move(settings)) {
  requestDataTempl = kind == Kind::kMq ? templateOf(attrMap, "post", false, execAction)
                                       : templateOf(attrMap, "request", true, execAction);
  recvHandler = createRecvHandler(attrMap.StringByName("recvHandler", ""), s, attrMap);
  if (kind != Kind::kMq) {
    const corekit::StrMap pubConf = membersOf(attrMap, "pub");
    if (!pubConf.empty()) {
      pub = sputils::NewSpBasePub("vrs", ownerId(*s));
      (void)pub->ReloadConfMap(rendered(*s, pubConf),
                               [](const std::string&, const std::string&, const corekit::Args&) { return false; });
    }
  } else if (attrMap.StringByName("initsub", "") == "1") {
    bindSub(*s);
  }
}

Request::~Request() { Close(); }

std::shared_ptr<Request> NewVrsRequest(const std::shared_ptr<NtripSession>& sess, corekit::StrMap settings,
                                       bypass::ByPassItemPtr node) {
  return std::make_shared<Request>(Request::Kind::kVrs, sess, std::move(settings), std::move(node));
}

std::shared_ptr<Request> NewRawRequest(const std::shared_ptr<NtripSession>& sess, corekit::StrMap settings,
                                       bypass::ByPassItemPtr node) {
  return std::make_shared<Request>(Request::Kind::kRaw, sess, std::move(settings), std::move(node));
}

std::shared_ptr<Request> NewMqRequest(const std::shared_ptr<NtripSession>& sess, corekit::StrMap settings,
                                      bypass::ByPassItemPtr node) {
  return std::make_shared<Request>(Request::Kind::kMq, sess, std::move(settings), std::move(node));
}

void Request::bindSub(NtripSession& s) {
  const bool mq = kind == Kind::kMq;
  auto h = sputils::NewSpBaseSub(mq ? "mq" : "vrs", ownerId(s));
  {
    std::lock_guard lock(mu);
    sub = h;
  }
  // The callback may outlive the request in a delivery in flight.
  std::weak_ptr<Request> weak = weak_from_this();
  (void)h->ReloadConfMap(rendered(s, mq ? attrMap : membersOf(attrMap, "sub")),
                         [weak](const std::string&, const std::string&, const corekit::Args& a) {
                           auto self = weak.lock();
                           return self && self->onSubAdapter(a);
                         });
}

bool Request::onSubAdapter(const corekit::Args& args) {
  if (closed.load() || args.empty()) return false;
  const auto* code = std::any_cast<int64_t>(&args[0]);
  if (!code || *code != sputils::kMsgData) return true;
  const auto* bytes = args.size() > 1 ? std::any_cast<corekit::Bytes>(&args[1]) : nullptr;
  if (!bytes) return true;
  const auto* source = args.size() > 2 ? std::any_cast<std::string>(&args[2]) : nullptr;
  if (recvHandler) recvHandler->OnRecv(*bytes, source ? *source : std::string());
  return true;
}

std::string Request::render(NtripSession& s, const std::string& flag) {
  std::string gga;
  std::array<double, 3> blh{};
  {
    std::lock_guard lock(mu);
    gga = ggaText;
    blh = blh0;
  }
  const ValueLookup own = [&](const std::string& n) -> std::optional<std::string> {
    if (n == "gga") return frontbase::EscapeUrl(gga);
    if (n == "blh") return frontbase::EscapeUrl(corekit::Sprintf("%.6f,%.6f,%.2f", blh[0], blh[1], blh[2]));
    if (n == "flag" && kind == Kind::kMq) return flag;
    return std::nullopt;
  };
  const ValueLookup session = [&](const std::string& n) { return s.innerGetValue(n, frontbase::EscapeUrl); };
  return ReplacePlaceholderEx(requestDataTempl, ChainLookup(own, session), kind != Kind::kRaw);
}

void Request::DoGGARequest(const std::string& sentence, const gis::NMEA& rec) {
  auto s = sess.lock();
  if (!s || closed.load()) return;
  bool bound = false;
  {
    std::lock_guard lock(mu);
    bound = sub != nullptr;
  }
  if (!bound) {
    bindSub(*s);
    // The upstream's first answer needs the binding to have settled.
    std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  if (requestDataTempl.empty()) return;
  {
    std::lock_guard lock(mu);
    ggaText = sentence;
    // Every kind names "blh"; "b" and "l" are values of "vrs" only.
    blh0 = rec.GetPosiBLH();
  }
  postData(render(*s, "0"));
}

void Request::postData(const std::string& text) {
  std::shared_ptr<sputils::SpBaseSub> h;
  {
    std::lock_guard lock(mu);
    h = sub;
  }
  if (pub) {
    pub->Pub("", 0, corekit::MakeArgs(corekit::Bytes(text)));
    return;
  }
  if (!h) return;
  if (auto [r, err] = h->ExecuteAction(execAction, corekit::MakeArgs(text)); err) {
    h->Pub("", 0, corekit::MakeArgs(corekit::Bytes(text)));
  }
}

std::optional<std::string> Request::GetKeyValue(const std::string& name, const EscapeFunc& esc) {
  if (kind == Kind::kVrs) {
    std::lock_guard lock(mu);
    if (name == "b" || name == "l") {
      const double v = name == "b" ? blh0[0] : blh0[1];
      return esc(v == 0 ? std::string("0") : corekit::Sprintf("%.6f", v));
    }
    if (name == "gga") return esc(ggaText);
  }
  if (auto* g = dynamic_cast<KeyValueGetter*>(recvHandler.get())) return g->GetKeyValue(name, esc);
  return std::nullopt;
}

void Request::Close() {
  if (closed.exchange(true)) return;
  std::shared_ptr<sputils::SpBaseSub> h;
  {
    std::lock_guard lock(mu);
    h = sub;
  }
  if (kind == Kind::kMq && h && !requestDataTempl.empty()) {
    if (auto s = sess.lock()) {
      postData(s->RenderLocked([&](NtripSession& locked) { return render(locked, "1"); }));
      // Lets the exit text leave before the binding goes.
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  if (h) (void)h->Close();
  if (pub) (void)pub->Close();
  if (recvHandler) recvHandler->Close();
  if (node) bypass::innerReleaseByPassNode(node.get(), false, 0, "");
  node.reset();
  sess.reset();
}

bool MultiRequestHandler::AddRequest(const std::string& name, std::shared_ptr<Request> req) {
  std::lock_guard lock(mu);
  return reqLst.emplace(name, std::move(req)).second;
}

void MultiRequestHandler::DoGGARequest(const std::string& sentence, const gis::NMEA& rec) {
  std::vector<std::shared_ptr<Request>> all;
  {
    std::lock_guard lock(mu);
    for (const auto& [n, r] : reqLst) all.push_back(r);
  }
  for (const auto& r : all) r->DoGGARequest(sentence, rec);
}

std::optional<std::string> MultiRequestHandler::GetKeyValue(const std::string& name, const EscapeFunc& esc) {
  std::vector<std::shared_ptr<Request>> all;
  std::shared_ptr<Request> one;
  const size_t dot = name.find('.');
  {
    std::lock_guard lock(mu);
    if (dot != std::string::npos && dot + 1 < name.size()) {
      if (auto it = reqLst.find(name.substr(0, dot)); it != reqLst.end()) one = it->second;
    }
    if (!one) {
      for (const auto& [n, r] : reqLst) all.push_back(r);
    }
  }
  if (one) return one->GetKeyValue(name.substr(dot + 1), esc);
  for (const auto& r : all) {
    if (auto v = r->GetKeyValue(name, esc)) return v;
  }
  return std::nullopt;
}

void MultiRequestHandler::Close() {
  std::map<std::string, std::shared_ptr<Request>> all;
  {
    std::lock_guard lock(mu);
    all.swap(reqLst);
  }
  for (const auto& [n, r] : all) r->Close();
}

}  // namespace corsplusgw
