// NtripCasterAdapter: one caster engine of the front end on one listen
// address, and the handler of its events (the engine's front-end
// contract). It makes a session per connection, hands each event to the
// session, refuses every source, and answers source tables from the
// mount-point handler. Its stop source is made before the engine runs,
// so a reload or close right after the start can stop it.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "corekit/object.h"
#include "corekit/strmap.h"
#include "pkg/frontbase/caster_engine.h"
#include "pkg/frontbase/rover_events.h"
#include "pkg/aiocaster/rover_session.h"
#include "vek-plugs/sp/ntripcaster/handler.h"

namespace aiocaster {

class CasterGWPlg;

class NtripCasterAdapter : public corekit::Object,
                           public ntripcaster::NtripCasterHandler,
                           public std::enable_shared_from_this<NtripCasterAdapter> {
 public:
  NtripCasterAdapter(std::weak_ptr<CasterGWPlg> owner, std::string addr);

  // Runs the engine on a thread of its own until Close.
  void Start();
  // Stops the engine's listening and waits for its thread; connected
  // rovers stay.
  void Close();
  // The engine's status text, "," and "n:%d, nsAliveN:%d".
  std::string StatusText();
  const std::string& Addr() const { return engine.Addr(); }
  // The bound address while the engine listens, else "".
  std::string ListenAddr() { return engine.ListenAddr(); }

  ntripcaster::NtripSessionPtr CreateNtripSession(const ntripcaster::ClientPtr& c) override;
  void HandleNtripClientEvent(int64_t evt, const ntripcaster::NtripSessionPtr& s, const corekit::Args& args) override;
  void HandleNtripServerEvent(int64_t evt, const ntripcaster::NtripSessionPtr& s, const corekit::Args& args) override;

  void Remove(const std::string& sid) { sessList.Remove(sid); }
  // The listed sessions, for the session list.
  std::vector<NtripSessionPtr> Sessions() const { return sessList.Sessions(); }

  std::atomic<int32_t> ntripClientN{0};

 private:
  const std::weak_ptr<CasterGWPlg> owner;
  frontbase::CasterEngine engine;
  frontbase::SessionRegistry<NtripSession> sessList;
};

}  // namespace aiocaster
