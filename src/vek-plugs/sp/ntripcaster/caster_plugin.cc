#include "vek-plugs/sp/ntripcaster/caster_plugin.h"

#include <condition_variable>

#include "corekit/format.h"
#include "vek-plugs/sp/ntripcaster/handler_hooks.h"

namespace ntripcaster {

NtripCasterPlugin::NtripCasterPlugin(corekit::StrMap confMap, std::stop_token ctx,
                                     std::shared_ptr<NtripCasterHandler> handler)
    : confMap(std::move(confMap)), ctx(std::move(ctx)), handler(std::move(handler)) {}

void NtripCasterPlugin::Run() {
  ServerOptions o;
  o.Addr = confMap.count("addr") ? confMap.at("addr") : ":2101";
  o.RoverSendBuffer = confMap.IntByName(kConfRoverSendBuffer, 0);
  auto engine = std::make_shared<NtripCaster>(o);
  engine->logger = std::make_shared<TrafficLogger>(std::dynamic_pointer_cast<TrafficSink>(handler),
                                                   confMap.StringByName(kConfOwner, ""));
  InstallHandlerHooks(*engine, handler);
  {
    std::lock_guard lock(mu);
    caster = engine;
  }
  // A listen failure only shows in the engine's status while it retries.
  engine->Start();
  std::mutex waitMu;
  std::condition_variable_any cancelled;
  std::unique_lock lock(waitMu);
  cancelled.wait(lock, ctx, [] { return false; });
  lock.unlock();
  engine->Close();
  engine->WaitShutdown();
}

std::string NtripCasterPlugin::GetStatus(const corekit::Args&) {
  std::lock_guard lock(mu);
  return corekit::Sprintf("c:%d, aliveN:%d", caster ? caster->GetOnline() : 0,
                          caster ? caster->GetClientAliveN() : 0);
}

std::string NtripCasterPlugin::ListenAddr() const {
  std::lock_guard lock(mu);
  return caster ? caster->ListenAddr() : "";
}

std::string NtripCasterPlugin::ListenFailure() const {
  std::lock_guard lock(mu);
  return caster ? caster->ListenFailure() : "";
}

std::pair<std::any, corekit::Error> CreateNtripCasterPlugin(const corekit::Args& args) {
  const auto bad = std::pair<std::any, corekit::Error>{std::any(), corekit::NewError("无效的参数")};
  if (args.size() < 3) return bad;
  const auto* conf = std::any_cast<corekit::StrMap>(&args[0]);
  const auto* ctx = std::any_cast<std::stop_token>(&args[1]);
  std::shared_ptr<NtripCasterHandler> handler;
  if (const auto* h = std::any_cast<std::shared_ptr<NtripCasterHandler>>(&args[2])) {
    handler = *h;
  } else if (const auto* o = std::any_cast<corekit::ObjectPtr>(&args[2])) {
    handler = std::dynamic_pointer_cast<NtripCasterHandler>(*o);
  }
  if (!conf || !ctx || !handler) return bad;
  return {corekit::ObjectPtr(std::make_shared<NtripCasterPlugin>(*conf, *ctx, handler)), {}};
}

}  // namespace ntripcaster
