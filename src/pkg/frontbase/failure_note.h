// FailureNote: failures of a front end that answer nobody with an error
// (its listen address taken, a missing account plugin, a group without a
// free upstream). Each cause is let through to the log at most once a
// minute, however often it recurs, and the latest failure stays for the
// status page; the front end writes its own lines. Thread-safe.
#pragma once

#include <string>

#include "hux/goutils/utils/failure_tally.h"

namespace frontbase {

class FailureNote {
 public:
  // Keeps text as the latest failure; true when the cause was not let
  // through within the last minute, and the caller logs it now.
  bool Note(const std::string& cause, const std::string& text) { return tally.Due(cause, text) > 0; }
  // "[time]text" of the latest failure; "" while there was none.
  std::string Last() const { return tally.Last(); }

 private:
  utils::FailureTally tally{"", ""};  // never logs: the caller does
};

}  // namespace frontbase
