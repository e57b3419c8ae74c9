// NtripCasterPlugin: how a front end gets a caster. The front end creates
// it through the factory ("stellix.caster") with its settings ("addr",
// ":2101" when absent; "roverSendBuffer", the kernel's send buffer of each
// rover socket in bytes, ServerOptions, which no front end's setting gives;
// "owner", its plugin id, which starts the traffic lines in the process
// log), a std::stop_token and itself as
// the NtripCasterHandler, and calls Run on a thread of its own: Run starts
// an engine serving the handler (handler_hooks.h) and returns once the
// token is cancelled and the engine has stopped listening. Connections
// still open then go on until they end; their events still reach the
// handler. A handler that also offers TrafficSink gets the engine's
// traffic lines (traffic_logger.h).
//
// Thread-safe: GetStatus from any thread while Run waits.
#pragma once

#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <utility>

#include "corekit/args.h"
#include "corekit/capabilities.h"
#include "corekit/error.h"
#include "corekit/object.h"
#include "corekit/strmap.h"
#include "vek-plugs/sp/ntripcaster/caster.h"
#include "vek-plugs/sp/ntripcaster/handler.h"
#include "vek-plugs/sp/ntripcaster/runner.h"

namespace ntripcaster {

inline constexpr const char* kConfRoverSendBuffer = "roverSendBuffer";
inline constexpr const char* kConfOwner = "owner";

class NtripCasterPlugin : public corekit::Object, public Runner, public corekit::StatuGetter {
 public:
  NtripCasterPlugin(corekit::StrMap confMap, std::stop_token ctx, std::shared_ptr<NtripCasterHandler> handler);

  void Run() override;
  // "c:%d, aliveN:%d": connections online and connection objects alive;
  // 0 and 0 before Run made the engine.
  std::string GetStatus(const corekit::Args& args) override;
  // The bound address while listening, else "".
  std::string ListenAddr() const;
  // NtripCaster::ListenFailure of the running engine.
  std::string ListenFailure() const;

 private:
  const corekit::StrMap confMap;
  const std::stop_token ctx;
  const std::shared_ptr<NtripCasterHandler> handler;
  mutable std::mutex mu;
  NtripCasterPtr caster;  // guarded by mu; made by Run
};

// (corekit::StrMap, std::stop_token, handler) -> the plugin as a
// corekit::ObjectPtr; the handler as std::shared_ptr<NtripCasterHandler>
// or as an object offering it. Any other arguments: "无效的参数".
std::pair<std::any, corekit::Error> CreateNtripCasterPlugin(const corekit::Args& args);

}  // namespace ntripcaster
