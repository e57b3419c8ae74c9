#include "pkg/frontbase/caster_engine.h"

#include <stdexcept>

#include "corekit/capabilities.h"
#include "corekit/catch_panic.h"
#include "corekit/factory/factory.h"
#include "vek-plugs/sp/ntripcaster/caster_plugin.h"
#include "vek-plugs/sp/ntripcaster/runner.h"

namespace frontbase {

CasterEngine::CasterEngine(std::string factoryName, std::string address)
    : name(std::move(factoryName)), addr(std::move(address)) {}

CasterEngine::~CasterEngine() {
  // The last holder of the handler may be the engine's own thread.
  if (runner.joinable() && runner.get_id() == std::this_thread::get_id()) {
    ctxClose.request_stop();
    runner.detach();
    return;
  }
  Close();
}

void CasterEngine::Start(std::shared_ptr<ntripcaster::NtripCasterHandler> handler) {
  runner = std::thread([this, h = std::move(handler)] { corekit::DeferCatchPanic([&] { run(h); }); });
}

void CasterEngine::run(const std::shared_ptr<ntripcaster::NtripCasterHandler>& handler) {
  corekit::StrMap conf{{"addr", addr}};
  auto [obj, err] = factory::CreateInstance(name, corekit::MakeArgs(conf, ctxClose.get_token(), handler));
  if (err) throw std::runtime_error(err.Error());
  auto p = std::any_cast<corekit::ObjectPtr>(obj);
  auto* run = dynamic_cast<ntripcaster::Runner*>(p.get());
  if (!run) throw std::runtime_error(name + "不支持Run");
  {
    std::lock_guard lock(lk);
    inner = p;
  }
  run->Run();
  std::lock_guard lock(lk);
  inner.reset();
}

void CasterEngine::Close() {
  ctxClose.request_stop();
  if (runner.joinable()) runner.join();
}

std::string CasterEngine::ListenAddr() {
  std::lock_guard lock(lk);
  auto* p = dynamic_cast<ntripcaster::NtripCasterPlugin*>(inner.get());
  return p ? p->ListenAddr() : std::string();
}

std::string CasterEngine::EngineStatus() {
  corekit::ObjectPtr p;
  {
    std::lock_guard lock(lk);
    p = inner;
  }
  auto* g = dynamic_cast<corekit::StatuGetter*>(p.get());
  return g ? g->GetStatus({}) : std::string();
}

}  // namespace frontbase
