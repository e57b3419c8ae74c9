// The server connections one datasource may hold, counted across every pool
// opened for it (one per database name, and pools already dropped whose
// statements still run): the server's own limit is shared by every client,
// so no number of pools may take more than Max between them. The pools of
// a budget share its lock and its waiters, so that a statement that finds
// the count reached can close an idle connection of another pool to make
// room, and so that few statements wait at once.
// Thread-safe.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace db_utils {

class SqlDB;

class ConnBudget {
 public:
  explicit ConnBudget(int64_t max) : max_(max < 1 ? 1 : max) {}
  ConnBudget(const ConnBudget&) = delete;
  ConnBudget& operator=(const ConnBudget&) = delete;

  int64_t Max() const {
    std::lock_guard<std::mutex> lock(mu_);
    return max_;
  }
  // Below 1 means 1. Connections above a lowered bound close as they come back.
  void SetMax(int64_t max) {
    std::lock_guard<std::mutex> lock(mu_);
    max_ = max < 1 ? 1 : max;
  }
  // Server connections made and not yet closed, idle ones included.
  int64_t Open() const {
    std::lock_guard<std::mutex> lock(mu_);
    return open_;
  }
  // Statements waiting for a connection.
  int64_t Waiters() const {
    std::lock_guard<std::mutex> lock(mu_);
    return waiters_;
  }

 private:
  friend class SqlDB;
  mutable std::mutex mu_;
  std::condition_variable freed_;  // a connection went back or closed
  int64_t max_;                    // guarded by mu_
  int64_t open_ = 0;               // guarded by mu_
  int64_t waiters_ = 0;            // guarded by mu_
  // Statements refused since the last note in the log, and when that was:
  // a refusal is logged at most once a minute.
  int64_t refused_ = 0;                               // guarded by mu_
  std::chrono::steady_clock::time_point lastNote_{};  // guarded by mu_
  std::vector<SqlDB*> pools_;      // guarded by mu_; the pools counted here
};
using ConnBudgetPtr = std::shared_ptr<ConnBudget>;

}  // namespace db_utils
