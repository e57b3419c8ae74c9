#include "vek-plugs/sp/ntripcaster/relay_plugin.h"

#include <utility>

#include "corekit/catch_panic.h"
#include "vek-plugs/sp/ntripcaster/caster_plugin.h"

namespace ntripcaster {

corekit::Error RelayCasterPlugin::ReloadConf(const wrapper::SuperValue& conf) {
  corekit::StrMap next;
  next["addr"] = conf ? conf.StringByName("addr", ":2101") : ":2101";
  for (const char* key : {"ntripServerAuth", "ntripClientAuth"}) {
    if (conf) next[key] = conf.StringByName(key, "");
  }
  const SourceWatch defaults;
  for (auto [key, def] : {std::pair{"ntripServerRecvTimeout", defaults.RecvTimeout},
                          std::pair{"ntripServerKeepAlive", defaults.KeepAlive}}) {
    if (conf) next[key] = std::to_string(conf.IntByName(key, def / corekit::Second));
  }
  if (thread.joinable() && next == settings) return {};
  // The port is free again once the old relay's engine has closed; the new
  // one's listener retries until then.
  stop();
  settings = next;
  stopper = std::stop_source();
  corekit::StrMap withOwner = settings;
  withOwner[kConfOwner] = id;
  auto r = std::make_shared<NtripCasterRunner>(withOwner, stopper.get_token());
  {
    std::lock_guard lock(mu);
    runner = r;
  }
  thread = std::thread([r] { corekit::DeferCatchPanic([&] { r->Run(); }); });
  return {};
}

void RelayCasterPlugin::stop() {
  if (!thread.joinable()) return;
  stopper.request_stop();
  thread.join();
  std::lock_guard lock(mu);
  runner.reset();
}

corekit::Error RelayCasterPlugin::Close() {
  stop();
  return {};
}

std::string RelayCasterPlugin::GetStatus(const corekit::Args&) {
  std::lock_guard lock(mu);
  return runner ? runner->StatusText() : "";
}

std::string RelayCasterPlugin::ListenAddr() {
  std::lock_guard lock(mu);
  return runner ? runner->ListenAddr() : "";
}

}  // namespace ntripcaster
