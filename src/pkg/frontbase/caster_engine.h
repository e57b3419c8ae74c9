// CasterEngine: a caster engine made through the factory by name on one
// listen address and run on a thread of its own for a front end's handler.
// The stop source exists before the thread starts, so a Close that comes
// right after Start still stops the engine. Start and Close come from one
// owner at a time (a plugin under its reload lock, or after it).
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

#include "corekit/object.h"
#include "vek-plugs/sp/ntripcaster/handler.h"

namespace frontbase {

class CasterEngine {
 public:
  // owner: the id of the front end, named in the engine's traffic lines.
  CasterEngine(std::string factoryName, std::string addr, std::string owner);
  ~CasterEngine();
  CasterEngine(const CasterEngine&) = delete;
  CasterEngine& operator=(const CasterEngine&) = delete;

  // The handler is held until the engine's thread ends. While the engine
  // cannot listen, listenFailed gets the failure every few seconds until
  // Close (on the patrol thread: it must return quickly).
  void Start(std::shared_ptr<ntripcaster::NtripCasterHandler> handler,
             std::function<void(const std::string& failure)> listenFailed = nullptr);
  // Stops listening and waits for the thread; connected rovers stay.
  void Close();
  const std::string& Addr() const { return addr; }
  // The bound address while the engine listens, else "".
  std::string ListenAddr();
  // The engine's own status text; "" while none runs.
  std::string EngineStatus();
  // The listener's last failure while it does not listen, else "".
  std::string ListenFailure();

 private:
  struct Watch;
  void stopWatch();
  void run(const std::shared_ptr<ntripcaster::NtripCasterHandler>& handler);

  const std::string name;
  const std::string addr;
  const std::string owner;
  std::stop_source ctxClose;
  std::thread runner;
  std::mutex lk;
  corekit::ObjectPtr inner;  // guarded by lk: the running engine
  std::shared_ptr<Watch> watch;  // its patrol entry's hold; none when not watched
};

}  // namespace frontbase
