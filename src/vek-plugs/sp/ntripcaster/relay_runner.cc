#include "vek-plugs/sp/ntripcaster/relay_runner.h"

#include <condition_variable>
#include <map>

#include "corekit/format.h"
#include "vek-plugs/sp/ntripcaster/handler.h"
#include "vek-plugs/sp/ntripcaster/relay_plugin.h"

namespace ntripcaster {

NtripCasterRunner::NtripCasterRunner(corekit::StrMap conf, std::optional<std::stop_token> wg)
    : confMap(std::move(conf)),
      closeWg(std::move(wg)),
      id(corekit::Sprintf("AppCaster-%p", static_cast<const void*>(this))),
      serverAuth(confMap.StringByName("ntripServerAuth", "")),
      clientAuth(confMap.StringByName("ntripClientAuth", "")),
      watch(SourceWatchOf(confMap, "ntripServerRecvTimeout", "ntripServerKeepAlive")) {}

bool NtripCasterRunner::onSourceLogin(const corekit::Args& args) {
  ClientSessionExPtr s = SessionArg(args, 1);
  if (!s || CodeArg(args) != kEvtLogin) return false;
  if (s->ExtractSourceAuthStr() != serverAuth) return true;
  s->SetAuthFlag(kAuthAccepted);
  s->SetSourceWatch(watch);
  return true;
}

bool NtripCasterRunner::onRoverEvent(const corekit::Args& args) {
  ClientSessionExPtr s = SessionArg(args, 1);
  if (!s) return false;
  switch (CodeArg(args)) {
    case kEvtLogin: {
      auto [user, pass] = s->ExtractNtripUserPass();
      if (clientAuth.empty() || clientAuth == user + ":" + pass) s->SetAuthFlag(kAuthAccepted);
      return true;
    }
    case kEvtConnected:
      fanoutOf(s->Mp())->Add(s->Conn());
      return true;
    case kEvtClosed:
      fanoutOf(s->Mp())->Remove(s->Conn());
      return true;
    default:
      return false;
  }
}

std::shared_ptr<Fanout> NtripCasterRunner::fanoutOf(const std::string& mp) {
  std::lock_guard lock(mu);
  auto& f = fanouts[mp];
  if (f) return f;
  f = std::make_shared<Fanout>();
  // The blocks go on as the shared frames they are, from the source's
  // I/O thread where they can: the fanout only queues.
  caster->Tap(id, mp, [f](const corekit::Bytes& frame) { f->Send(frame); });
  return f;
}

void NtripCasterRunner::Run() {
  auto [ref, node] = CasterNodeRef(confMap.StringByName("addr", ":2101"));
  if (!node) {
    ref->ReleaseRef();
    return;
  }
  {
    std::lock_guard lock(mu);
    caster = node;
  }
  node->CheckGetNtripServerAuthChannel();
  node->Sub(id, kTopicSourceAuth,
            [this](const std::string&, const std::string&, const corekit::Args& a) { return onSourceLogin(a); });
  node->Sub(id, kTopicRoverEvents,
            [this](const std::string&, const std::string&, const corekit::Args& a) { return onRoverEvent(a); });
  node->CheckStart();
  std::mutex waitMu;
  std::condition_variable_any done;
  std::unique_lock lock(waitMu);
  if (closeWg) {
    done.wait(lock, *closeWg, [] { return false; });
  } else {
    done.wait(lock, [] { return false; });
  }
  lock.unlock();
  // Unsub returns once no callback of the runner runs any more.
  node->Unsub(id, kTopicRoverEvents);
  node->Unsub(id, kTopicSourceAuth);
  std::map<std::string, std::shared_ptr<Fanout>> relays;
  {
    std::lock_guard l(mu);
    relays.swap(fanouts);
    caster.reset();
  }
  for (const auto& [mp, f] : relays) node->Untap(id, mp);
  ref->ReleaseRef();
}

std::string NtripCasterRunner::StatusText() {
  std::lock_guard lock(mu);
  return caster ? caster->StatusText() : "";
}

size_t NtripCasterRunner::RoversOf(const std::string& mp) {
  std::lock_guard lock(mu);
  auto it = fanouts.find(mp);
  return it == fanouts.end() ? 0 : it->second->Size();
}

std::string NtripCasterRunner::ListenAddr() {
  std::lock_guard lock(mu);
  return caster ? caster->ListenAddr() : "";
}

std::pair<std::any, corekit::Error> CreateAppNtripCaster(const corekit::Args& args) {
  // The plugin list's loader gives the plugin id and configures it later.
  if (!args.empty() && std::any_cast<std::string>(&args[0])) {
    return {corekit::ObjectPtr(std::make_shared<RelayCasterPlugin>()), {}};
  }
  const auto* conf = args.empty() ? nullptr : std::any_cast<corekit::StrMap>(&args[0]);
  if (!conf) return {std::any(), corekit::NewError("无效的参数")};
  std::optional<std::stop_token> wg;
  if (args.size() > 1) {
    if (const auto* t = std::any_cast<std::stop_token>(&args[1])) wg = *t;
  }
  return {corekit::ObjectPtr(std::make_shared<NtripCasterRunner>(*conf, wg)), {}};
}

}  // namespace ntripcaster
