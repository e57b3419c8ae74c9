// RoverAdapter: one caster engine of a front end on one listen address,
// and the handler of its events: a session per connection made by the
// front end, every rover event handed to that session, every source
// refused, source tables answered by the front end. The engine's stop
// source is made before it runs, so a reload or close right after the
// start can stop it. Thread-safe.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <vector>

#include "corekit/object.h"
#include "corekit/time.h"
#include "pkg/frontbase/caster_engine.h"
#include "pkg/frontbase/rover_base.h"
#include "vek-plugs/sp/ntripcaster/handler.h"
#include "vek-plugs/sp/ntripcaster/traffic_logger.h"

namespace frontbase {

class RoverAdapter;

// What an adapter asks of its front end.
class RoverOwner {
 public:
  virtual ~RoverOwner() = default;
  // The session of a new connection; none refuses it.
  virtual std::shared_ptr<RoverBase> NewRover(const ntripcaster::ClientPtr& c, std::weak_ptr<RoverAdapter> adp) = 0;
  // The whole reply of a source-table request; "" closes without one.
  virtual std::string SourceTable() = 0;
  virtual void NoteFailure(const std::string& cause, const std::string& text) = 0;
  // A traffic line of the engine (a connect, a refusal, a close), already
  // in the process log, for the front end's message page.
  virtual void TrafficLine(const std::string& line) = 0;
};

class RoverAdapter : public corekit::Object,
                     public ntripcaster::NtripCasterHandler,
                     public ntripcaster::TrafficSink,
                     public std::enable_shared_from_this<RoverAdapter> {
 public:
  // engine: the factory name of the caster engine; id: the front end's,
  // for the engine's traffic lines; alive: the front end's count of live
  // session objects, shown by StatusText.
  RoverAdapter(std::weak_ptr<RoverOwner> owner, std::string engine, std::string addr, std::string id,
               const std::atomic<int32_t>& alive);

  // Runs the engine on a thread of its own until Close.
  void Start();
  // Stops the engine's listening and waits for its thread; connected
  // rovers stay until they close.
  void Close() { engine.Close(); }
  // Ends every connected rover ("Closed") and waits, up to wait, until
  // their sessions have closed: each logs out and gets its close line
  // while the plugins it uses are still there. False when some are left.
  bool CutRovers(corekit::Duration wait);
  // Ends the rovers that cut selects ("Closed"); their ids.
  std::vector<std::string> CutRoversIf(const std::function<bool(const RoverBase&)>& cut);
  const std::string& Addr() const { return engine.Addr(); }
  // The bound address while the engine listens, else "".
  std::string ListenAddr() { return engine.ListenAddr(); }
  // [engine status ","] "n:%d, nsAliveN:%d".
  std::string StatusText();

  ntripcaster::NtripSessionPtr CreateNtripSession(const ntripcaster::ClientPtr& c) override;
  void HandleNtripClientEvent(int64_t evt, const ntripcaster::NtripSessionPtr& s, const corekit::Args& args) override;
  void HandleNtripServerEvent(int64_t evt, const ntripcaster::NtripSessionPtr& s, const corekit::Args& args) override;

  // On the connections' lanes: to the front end's message page.
  void TrafficLine(const std::string& line) override;

  // From a session's Close.
  void Remove(const std::string& sid);
  // The listed sessions of the front end's own type, a snapshot: no
  // session lock is ever taken under the list's.
  template <class S>
  std::vector<std::shared_ptr<S>> Sessions() const {
    std::vector<std::shared_ptr<S>> out;
    std::shared_lock lock(mu);
    out.reserve(list.size());
    for (const auto& [sid, l] : list) {
      if (auto own = std::dynamic_pointer_cast<S>(l.rover)) out.push_back(std::move(own));
    }
    return out;
  }

  std::atomic<int32_t> ntripClientN{0};  // connected rovers

 private:
  const std::weak_ptr<RoverOwner> owner;
  const std::atomic<int32_t>& aliveN;
  CasterEngine engine;
  struct Listed {
    std::shared_ptr<RoverBase> rover;
    std::weak_ptr<ntripcaster::Client> conn;
  };
  mutable std::shared_mutex mu;
  std::condition_variable_any removed;  // with mu: the list got shorter
  std::map<std::string, Listed> list;   // guarded by mu: from creation to Close
};

}  // namespace frontbase
