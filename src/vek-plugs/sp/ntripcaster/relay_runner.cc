#include "vek-plugs/sp/ntripcaster/relay_runner.h"

#include <algorithm>
#include <condition_variable>
#include <map>

#include "corekit/format.h"
#include "vek-plugs/sp/ntripcaster/caster_plugin.h"
#include "vek-plugs/sp/ntripcaster/handler.h"
#include "vek-plugs/sp/ntripcaster/relay_plugin.h"

namespace ntripcaster {

NtripCasterRunner::NtripCasterRunner(corekit::StrMap conf, std::optional<std::stop_token> wg)
    : confMap(std::move(conf)),
      closeWg(std::move(wg)),
      id(OwnSubscriberId("AppCaster")),
      serverAuth(confMap.StringByName("ntripServerAuth", "")),
      clientAuth(confMap.StringByName("ntripClientAuth", "")),
      watch(SourceWatchOf(confMap, "ntripServerRecvTimeout", "ntripServerKeepAlive")) {}

bool NtripCasterRunner::onSourceLogin(const corekit::Args& args) {
  ClientSessionExPtr s = SessionArg(args, 1);
  if (!s || CodeArg(args) != kEvtLogin) return false;
  if (s->ExtractSourceAuthStr() != serverAuth) return true;
  s->SetAuthFlag(kAuthAccepted);
  s->SetSourceWatch(watch);
  admitted(s->Conn());
  return true;
}

void NtripCasterRunner::admitted(const ClientPtr& c) {
  std::lock_guard lock(mu);
  peers[c->GetCID()] = c;
  if (peers.size() < prunedAt) return;
  // Sources' ends are not told here: the gone are dropped now and then.
  std::erase_if(peers, [](const auto& p) { return p.second.expired(); });
  prunedAt = std::max<size_t>(64, 2 * peers.size());
}

bool NtripCasterRunner::onRoverEvent(const corekit::Args& args) {
  ClientSessionExPtr s = SessionArg(args, 1);
  if (!s) return false;
  switch (CodeArg(args)) {
    case kEvtLogin: {
      auto [user, pass] = s->ExtractNtripUserPass();
      if (!clientAuth.empty() && clientAuth != user + ":" + pass) return true;
      // The mount point's tap is in place before the rover is told, and
      // the rover in its fan-out: it gets every block from its reply on.
      s->SetJoin([f = fanoutOf(s->Mp()), c = s->Conn()](std::string_view reply) { f->Add(c, reply); });
      s->SetAuthFlag(kAuthAccepted);
      admitted(s->Conn());
      return true;
    }
    case kEvtClosed: {
      fanoutOf(s->Mp())->Remove(s->Conn());
      std::lock_guard lock(mu);
      peers.erase(s->Conn()->GetCID());
      return true;
    }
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
  const std::string owner = confMap.StringByName(kConfOwner, "");
  if (!owner.empty()) node->AddUser(id, owner);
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
  std::map<uint64_t, std::weak_ptr<Client>> letIn;
  {
    std::lock_guard l(mu);
    relays.swap(fanouts);
    letIn.swap(peers);
    caster.reset();
  }
  for (const auto& [mp, f] : relays) node->Untap(id, mp);
  // Nobody serves them any more: a station left on would stream into
  // nothing while the relay in its place waited for it.
  for (const auto& [cid, p] : letIn) {
    if (ClientPtr c = p.lock()) c->ReqDis(kReasonRequestClose);
  }
  if (!owner.empty()) node->RemoveUser(id);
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
  if (const auto* id = args.empty() ? nullptr : std::any_cast<std::string>(&args[0])) {
    return {corekit::ObjectPtr(std::make_shared<RelayCasterPlugin>(*id)), {}};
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
