#include "pkg/aiocaster/caster_adapter.h"

#include "corekit/catch_panic.h"
#include "corekit/factory/factory.h"
#include "corekit/format.h"
#include "hux/goutils/gnss/source_table.h"
#include "pkg/aiocaster/aio_plugin.h"
#include "vek-plugs/sp/ntripcaster/caster_plugin.h"
#include "vek-plugs/sp/ntripcaster/runner.h"

namespace aiocaster {

NtripCasterAdapter::NtripCasterAdapter(std::weak_ptr<CasterGWPlg> plg, std::string address)
    : owner(std::move(plg)), addr(std::move(address)) {}

void NtripCasterAdapter::Start() {
  runner = std::thread([self = shared_from_this()] { corekit::DeferCatchPanic([&] { self->run(); }); });
}

void NtripCasterAdapter::run() {
  corekit::StrMap conf{{"addr", addr}};
  const std::shared_ptr<ntripcaster::NtripCasterHandler> handler = shared_from_this();
  auto [obj, err] = factory::CreateInstance("stellix.aiocaster", corekit::MakeArgs(conf, ctxClose.get_token(), handler));
  if (err) throw std::runtime_error(err.Error());
  auto p = std::any_cast<corekit::ObjectPtr>(obj);
  auto* run = dynamic_cast<ntripcaster::Runner*>(p.get());
  if (!run) throw std::runtime_error("stellix.aiocaster不支持Run");
  {
    std::lock_guard lock(lk);
    inner = p;
  }
  run->Run();
  std::lock_guard lock(lk);
  inner.reset();
}

void NtripCasterAdapter::Close() {
  ctxClose.request_stop();
  if (runner.joinable()) runner.join();
}

std::string NtripCasterAdapter::StatusText() {
  corekit::ObjectPtr p;
  {
    std::lock_guard lock(lk);
    p = inner;
  }
  std::string s;
  if (auto* g = dynamic_cast<corekit::StatuGetter*>(p.get())) s = g->GetStatus({});
  return s + "," + corekit::Sprintf("n:%d, nsAliveN:%d", ntripClientN.load(), AliveSessions());
}

std::string NtripCasterAdapter::ListenAddr() {
  std::lock_guard lock(lk);
  auto* p = dynamic_cast<ntripcaster::NtripCasterPlugin*>(inner.get());
  return p ? p->ListenAddr() : std::string();
}

ntripcaster::NtripSessionPtr NtripCasterAdapter::CreateNtripSession(const ntripcaster::ClientPtr& c) {
  auto plg = owner.lock();
  if (!plg) return nullptr;
  auto s = std::make_shared<NtripSession>(c, plg, weak_from_this());
  std::unique_lock lock(sessLk);
  sessList[s->Sid()] = s;
  return s;
}

void NtripCasterAdapter::Remove(const std::string& sid) {
  std::unique_lock lock(sessLk);
  sessList.erase(sid);
}

std::vector<NtripSessionPtr> NtripCasterAdapter::Sessions() const {
  std::shared_lock lock(sessLk);
  std::vector<NtripSessionPtr> out;
  out.reserve(sessList.size());
  for (const auto& [sid, s] : sessList) out.push_back(s);
  return out;
}

void NtripCasterAdapter::HandleNtripClientEvent(int64_t evt, const ntripcaster::NtripSessionPtr& ns,
                                                const corekit::Args& args) {
  auto s = std::dynamic_pointer_cast<NtripSession>(ns);
  if (!s) return;
  switch (evt) {
    case ntripcaster::kEvtLogin:
      if (const auto* head = args.empty() ? nullptr : std::any_cast<ntripcaster::HeadPtr>(&args[0])) {
        s->OnLogin(**head);
      }
      return;
    case ntripcaster::kEvtConnected:
      s->OnConnected();
      return;
    case ntripcaster::kEvtData:
      if (const auto* b = args.empty() ? nullptr : std::any_cast<corekit::Bytes>(&args[0])) s->OnData(*b);
      return;
    case ntripcaster::kEvtSourceTable: {
      auto plg = owner.lock();
      auto* const* table = args.empty() ? nullptr : std::any_cast<std::string*>(&args[0]);
      if (!plg || !table) return;
      if (auto h = plg->MpHandler()) {
        **table = h->GetSourceTable(nullptr);
      } else {
        **table = gnss::BuildSourceTableTextWithDate("", "HNtripSX");
      }
      return;
    }
    case ntripcaster::kEvtClosed: {
      const auto* reason = args.empty() ? nullptr : std::any_cast<std::string>(&args[0]);
      s->OnClosed(reason ? *reason : std::string());
      return;
    }
    default:
      return;
  }
}

void NtripCasterAdapter::HandleNtripServerEvent(int64_t evt, const ntripcaster::NtripSessionPtr& ns,
                                                const corekit::Args&) {
  // Sources are refused: this front end only serves rovers.
  if (auto s = std::dynamic_pointer_cast<NtripSession>(ns); s && evt == ntripcaster::kEvtLogin) s->Refuse();
}

}  // namespace aiocaster
