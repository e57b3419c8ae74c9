// NtripCasterAdapter: one caster engine of the gateway on one listen
// address, and the handler of its events: a session per connection,
// every rover event handed to its session, sources refused, source
// tables from the mount-point handler.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "pkg/frontbase/caster_engine.h"
#include "pkg/frontbase/rover_events.h"
#include "pkg/corsplusgw/rover_session.h"
#include "vek-plugs/sp/ntripcaster/handler.h"

namespace corsplusgw {

class CasterGWPlg;

class NtripCasterAdapter : public ntripcaster::NtripCasterHandler,
                           public std::enable_shared_from_this<NtripCasterAdapter> {
 public:
  NtripCasterAdapter(std::weak_ptr<CasterGWPlg> owner, std::string addr);

  void Start();
  // Stops listening; connected rovers stay until they close.
  void Close() { engine.Close(); }
  const std::string& Addr() const { return engine.Addr(); }
  std::string ListenAddr() { return engine.ListenAddr(); }
  // [engine status ","] "n:%d, nsAliveN:%d".
  std::string StatusText();

  ntripcaster::NtripSessionPtr CreateNtripSession(const ntripcaster::ClientPtr& c) override;
  void HandleNtripClientEvent(int64_t evt, const ntripcaster::NtripSessionPtr& s, const corekit::Args& args) override;
  void HandleNtripServerEvent(int64_t evt, const ntripcaster::NtripSessionPtr& s, const corekit::Args& args) override;

  void Remove(const std::string& sid) { sessList.Remove(sid); }
  std::vector<NtripSessionPtr> Sessions() const { return sessList.Sessions(); }

  std::atomic<int32_t> ntripClientN{0};

 private:
  const std::weak_ptr<CasterGWPlg> owner;
  frontbase::CasterEngine engine;
  frontbase::SessionRegistry<NtripSession> sessList;
};

}  // namespace corsplusgw
