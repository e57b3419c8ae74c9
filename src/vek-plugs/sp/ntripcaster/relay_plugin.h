// RelayCasterPlugin: the relay runner (relay_runner.h) as an entry of the
// plugin list, type "caster". The loader makes it with the plugin id and
// configures it: it runs a relay on the settings "addr" (":2101" when
// absent), "ntripServerAuth" and "ntripClientAuth" on a thread of its
// own, a new relay when they change, and stops it when it closes.
//
// Configuration and close come from the loader one at a time; the status
// from any thread.
#pragma once

#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

#include "corekit/capabilities.h"
#include "corekit/error.h"
#include "corekit/object.h"
#include "corekit/strmap.h"
#include "hux/MyProj/wrapper/plugin_interfaces.h"
#include "vek-plugs/sp/ntripcaster/relay_runner.h"

namespace ntripcaster {

class RelayCasterPlugin : public corekit::Object,
                          public wrapper::IReloadConf,
                          public corekit::Closer,
                          public corekit::StatuGetter {
 public:
  // id: the plugin's, which its relay's traffic lines start with.
  explicit RelayCasterPlugin(std::string id = "") : id(std::move(id)) {}
  ~RelayCasterPlugin() override { stop(); }

  corekit::Error ReloadConf(const wrapper::SuperValue& conf) override;
  corekit::Error Close() override;
  // The relay's status text; "" while none runs.
  std::string GetStatus(const corekit::Args& args) override;
  // The relay's bound address while it listens, else "".
  std::string ListenAddr();

 private:
  void stop();

  const std::string id;
  corekit::StrMap settings;  // of the running relay
  std::stop_source stopper;
  std::thread thread;
  std::mutex mu;
  std::shared_ptr<NtripCasterRunner> runner;  // guarded by mu
};

}  // namespace ntripcaster
