#include "pkg/frontbase/caster_engine.h"

#include <stdexcept>

#include "corekit/capabilities.h"
#include "corekit/catch_panic.h"
#include "corekit/factory/factory.h"
#include "corekit/tasks/patrol_task.h"
#include "vek-plugs/sp/ntripcaster/caster_plugin.h"
#include "vek-plugs/sp/ntripcaster/runner.h"

namespace frontbase {

// What the listen watch's patrol entry reaches; the engine is cleared by
// Close, so an entry run after it does nothing.
struct CasterEngine::Watch {
  std::mutex mu;
  CasterEngine* engine = nullptr;  // guarded by mu
  std::function<void(const std::string&)> fn;
  std::string key;
};

namespace {

constexpr corekit::Duration kListenWatch = 5 * corekit::Second;

}  // namespace

CasterEngine::CasterEngine(std::string factoryName, std::string address, std::string ownerID)
    : name(std::move(factoryName)), addr(std::move(address)), owner(std::move(ownerID)) {}

CasterEngine::~CasterEngine() {
  // The last holder of the handler may be the engine's own thread.
  if (runner.joinable() && runner.get_id() == std::this_thread::get_id()) {
    stopWatch();
    ctxClose.request_stop();
    runner.detach();
    return;
  }
  Close();
}

void CasterEngine::Start(std::shared_ptr<ntripcaster::NtripCasterHandler> handler,
                         std::function<void(const std::string& failure)> listenFailed) {
  runner = std::thread([this, h = std::move(handler)] { corekit::DeferCatchPanic([&] { run(h); }); });
  if (!listenFailed) return;
  watch = std::make_shared<Watch>();
  watch->engine = this;
  watch->fn = std::move(listenFailed);
  watch->key = "frontbase.listen-" + std::to_string(reinterpret_cast<uintptr_t>(this));
  (void)tasks::DefaultPatrolTask()->AddTask(watch->key, kListenWatch, [w = watch](const std::any&, const corekit::Args&) {
    std::string failure;
    {
      std::lock_guard lock(w->mu);
      if (w->engine) failure = w->engine->ListenFailure();
    }
    if (!failure.empty()) w->fn(failure);
  });
}

void CasterEngine::run(const std::shared_ptr<ntripcaster::NtripCasterHandler>& handler) {
  corekit::StrMap conf{{"addr", addr}, {ntripcaster::kConfOwner, owner}};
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

void CasterEngine::stopWatch() {
  if (!watch) return;
  {
    std::lock_guard lock(watch->mu);
    watch->engine = nullptr;
  }
  (void)tasks::DefaultPatrolTask()->DelTask(watch->key);
  watch.reset();
}

void CasterEngine::Close() {
  stopWatch();
  ctxClose.request_stop();
  if (runner.joinable()) runner.join();
}

std::string CasterEngine::ListenAddr() {
  std::lock_guard lock(lk);
  auto* p = dynamic_cast<ntripcaster::NtripCasterPlugin*>(inner.get());
  return p ? p->ListenAddr() : std::string();
}

std::string CasterEngine::ListenFailure() {
  std::lock_guard lock(lk);
  auto* p = dynamic_cast<ntripcaster::NtripCasterPlugin*>(inner.get());
  return p ? p->ListenFailure() : std::string();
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
