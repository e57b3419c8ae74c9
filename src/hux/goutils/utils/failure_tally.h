// FailureTally: the failures of one component that answer nobody (a peer
// refusing, a full queue): counts them, keeps the latest for a status
// page, and lets each cause through to the process log at most once a
// minute, with how often it came since it was last logged, so a dead peer
// costs one line a minute, not one per attempt. Thread-safe.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "corekit/clock.h"

namespace utils {

class FailureTally {
 public:
  // logType: the log line's type; who: names the component in the line.
  FailureTally(std::string logType, std::string who);

  // Counts n failures of cause, text being what the log and the status
  // show; logs "[who]text(次数:%d)" when the cause is due.
  void Note(const std::string& cause, const std::string& text, int64_t n = 1);
  // Counts and keeps them as Note does, for a caller that writes its own
  // line: when the cause is due, the failures of it since it was last let
  // through (the caller logs now), else 0.
  int64_t Due(const std::string& cause, const std::string& text, int64_t n = 1);
  // Every failure noted so far.
  int64_t Count() const;
  // "[time]text" of the latest; "" while there was none.
  std::string Last() const;

 private:
  struct Cause {
    corekit::SteadyTime logged;
    int64_t unlogged = 0;  // noted since logged
  };

  const std::string logType, who;
  mutable std::mutex mu;
  std::map<std::string, Cause> causes;  // guarded by mu
  int64_t count = 0;                    // guarded by mu
  std::string last;                     // guarded by mu
};

}  // namespace utils
