// NtripCasterRunner ("caster"): a caster on a shared caster node that
// relays each source's stream to the rovers of the same mount point,
// guarded by passwords: "ntripServerAuth" (the password every source
// sends; empty admits only an empty one) and "ntripClientAuth" ("user:pass"
// every rover sends; empty admits all). Settings: "addr" (":2101" when
// absent), "ntripServerRecvTimeout" and "ntripServerKeepAlive" (the
// sources' SourceWatch, in seconds), "owner" (the plugin id its node's
// traffic lines name). Source-table requests get an empty table. When
// Run ends, the stations and rovers it let in are cut: a relay started
// in its place takes them again.
//
// Run blocks until the stop token (none: never) is cancelled. Every rover
// gets the source's blocks as the same shared frames, queued on its
// connection without waiting, by the mount point's fanout (fanout.h).
// Thread-safe.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

#include "corekit/args.h"
#include "corekit/error.h"
#include "corekit/object.h"
#include "corekit/object_inner_ref.h"
#include "corekit/strmap.h"
#include "vek-plugs/sp/ntripcaster/caster_node.h"
#include "vek-plugs/sp/ntripcaster/fanout.h"
#include "vek-plugs/sp/ntripcaster/runner.h"

namespace ntripcaster {

class NtripCasterRunner : public corekit::Object, public Runner {
 public:
  NtripCasterRunner(corekit::StrMap confMap, std::optional<std::stop_token> closeWg);

  void Run() override;
  // The node's status text; "" while no node is held.
  std::string StatusText();
  // The node's bound address while Run holds it, else "".
  std::string ListenAddr();
  // The rovers the mount point's stream goes to now.
  size_t RoversOf(const std::string& mp);

 private:
  bool onSourceLogin(const corekit::Args& args);
  bool onRoverEvent(const corekit::Args& args);
  // The rovers of the mount point, subscribed to its source on first use.
  std::shared_ptr<Fanout> fanoutOf(const std::string& mp);
  void admitted(const ClientPtr& c);

  const corekit::StrMap confMap;
  const std::optional<std::stop_token> closeWg;
  const std::string id;  // the runner's subscriber id
  const std::string serverAuth, clientAuth;
  const SourceWatch watch;
  std::mutex mu;
  NtripCasterNodePtr caster;  // guarded by mu; while Run holds it
  std::map<std::string, std::shared_ptr<Fanout>> fanouts;  // guarded by mu: by mount point
  std::map<uint64_t, std::weak_ptr<Client>> peers;        // guarded by mu: let in, by connection
  size_t prunedAt = 64;                                    // guarded by mu: peers' size that prunes next
};

// (corekit::StrMap[, std::stop_token]) -> the runner as a corekit::ObjectPtr;
// (plugin id) -> the runner as a list entry (relay_plugin.h).
std::pair<std::any, corekit::Error> CreateAppNtripCaster(const corekit::Args& args);

}  // namespace ntripcaster
