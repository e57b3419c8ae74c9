// PatternSubscription: the pattern subscriptions of one Redis server on a
// connection of their own. Run hands every message on to its function, in
// arrival order, until Close. A lost connection is dialled again after
// the pause of the redial policy (hnet/redial_policy.h) and every pattern
// held is subscribed anew, so a server restart shows as a pause, not an end;
// messages published while no connection stood are lost, as Redis has
// no backlog for them. PSubscribe and PUnsubscribe only change the set of
// patterns wanted: the loop brings the server in step with it, also while
// a dial is under way. A connection that brought no whole reply for
// idlePing gets a PING; one still without one idlePing later (a frozen or
// trickling peer or proxy) counts as lost.
// Replies are read within the bounds of the options; one past them, or
// one that is not Redis at all, drops the connection like a failed one.
// Breaks and recoveries are logged (once a minute per cause) with the
// patterns whose messages they cost. Creating one contacts nobody.
//
// Thread-safe; Run runs on one thread at a time.
#pragma once

#include <functional>
#include <mutex>
#include <set>
#include <string>

#include "corekit/bytes.h"
#include "corekit/clock.h"
#include "corekit/time.h"
#include "vek-plugs/sp/redis/redis_client.h"
#include "hux/goutils/utils/failure_tally.h"
#include "vekbase/core/vnet/dial.h"

namespace redis {

class PatternSubscription {
 public:
  // pattern: the one of the patterns held that the message came for; a
  // message matching several patterns comes once for each.
  using MessageFunc =
      std::function<void(const std::string& pattern, const std::string& channel, const corekit::Bytes& payload)>;

  explicit PatternSubscription(ClientOptions opts);
  ~PatternSubscription();
  PatternSubscription(const PatternSubscription&) = delete;
  PatternSubscription& operator=(const PatternSubscription&) = delete;

  void PSubscribe(const std::string& pattern);
  void PUnsubscribe(const std::string& pattern);
  // Blocks until Close; returns at once after it.
  void Run(const MessageFunc& fn);
  // Ends Run, a dial under way included.
  void Close();
  // "" until a connection broke; then the time and reason of the last
  // break and whether a connection serves again ("已重新订阅") or not yet
  // ("重新连接中").
  std::string Health() const;

  // REQUIRES: set before Run.
  corekit::Duration idlePing = 5 * corekit::Second;

 private:
  // How a connection ended: Close, lost after the server had answered,
  // or failed before that (refused login, broken at once).
  enum class End { kClosing, kLost, kFailed };
  End serve(int fd, const MessageFunc& fn);
  void wake();
  void broke(const std::string& why);
  void restored();
  std::string wantedText() const;

  const ClientOptions opts;
  vnet::DialCancel closing;
  const int wakeFd;
  mutable std::mutex mu;
  std::set<std::string> wanted;  // guarded by mu
  std::string lastBreak;         // guarded by mu
  bool down = false;             // guarded by mu
  corekit::SteadyTime downSince;  // guarded by mu
  utils::FailureTally failures;
};

}  // namespace redis
