// RedialPolicy: when a client that keeps itself connected dials again.
// Every client that redials asks it, so a peer that refuses, accepts and
// drops, or answers garbage costs a few dials a minute, never a hot loop.
// After a failed dial, or a connection that ended before it had lived
// Settled, the pause grows from First, doubling up to Max; each pause is
// drawn from the upper half of its step so that clients that lost one
// server together do not come back in step. A connection that lived
// Settled starts over. Each cause reaches the process log at most once a
// minute, with its count (utils::FailureTally).
//
// Thread-safe.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "corekit/clock.h"
#include "corekit/time.h"
#include "hux/goutils/utils/failure_tally.h"

namespace hnet {

struct RedialOptions {
  corekit::Duration First = corekit::Second;
  corekit::Duration Max = 30 * corekit::Second;
  corekit::Duration Settled = 30 * corekit::Second;
};

class RedialPolicy {
 public:
  // logType, who: as for utils::FailureTally.
  RedialPolicy(std::string logType, std::string who, RedialOptions o = {});

  // A connection is up.
  void Connected();
  // A dial failed or the connection ended: cause is the key of the
  // once-a-minute line, text what it says. The pause before the next dial.
  corekit::Duration Failed(const std::string& cause, const std::string& text);
  // As Failed, for a caller that reports its failures itself.
  corekit::Duration Next();
  // Failures since the last connection that settled.
  int64_t Streak() const;
  const utils::FailureTally& Tally() const { return tally_; }

 private:
  const RedialOptions opts_;
  utils::FailureTally tally_;
  mutable std::mutex mu_;
  int64_t streak_ = 0;        // guarded by mu_
  bool up_ = false;           // guarded by mu_
  corekit::SteadyTime since_;  // guarded by mu_: when the connection came up
};

}  // namespace hnet
