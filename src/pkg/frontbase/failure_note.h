// FailureNote: failures of a front end that answer nobody with an error
// (its listen address taken, a missing account plugin, a group without a
// free upstream). Each cause is let through to the log at most once a
// minute, however often it recurs, and the latest failure stays for the
// status page. Thread-safe.
#pragma once

#include <map>
#include <mutex>
#include <string>

#include "corekit/clock.h"

namespace frontbase {

class FailureNote {
 public:
  // Keeps text as the latest failure; true when the cause was not let
  // through within the last minute, and the caller logs it now.
  bool Note(const std::string& cause, const std::string& text);
  // "[time]text" of the latest failure; "" while there was none.
  std::string Last() const;

 private:
  mutable std::mutex mu;
  std::map<std::string, corekit::SteadyTime> logged;  // guarded by mu
  std::string last;                                   // guarded by mu
};

}  // namespace frontbase
