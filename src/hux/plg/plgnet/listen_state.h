// ListenState: the failure in force while a server plugin cannot listen,
// for its status page; a lasting failure is logged once per change of
// reason, not once per attempt. Thread-safe.
#pragma once

#include <mutex>
#include <string>

namespace plgnet {

class ListenState {
 public:
  // Records a failed attempt; true when its reason differs from the one
  // in force (the caller logs it then).
  bool Failed(const std::string& reason);
  // Records that it listens: the next failure is logged again.
  void Listening();
  // Empty while listening or before the first attempt.
  std::string Failure() const;

 private:
  mutable std::mutex mu_;
  std::string failure_;  // guarded by mu_
};

}  // namespace plgnet
