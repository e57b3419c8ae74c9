// A reader/writer lock in which a waiting writer holds back new readers,
// and which can tell a reader at once that a writer holds or awaits it.
// Meets the standard Lockable and SharedLockable requirements.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace vekcomm {

class WriterFirstLock {
 public:
  void lock();
  void unlock();
  void lock_shared();
  void unlock_shared();
  // Fails at once while a writer holds the lock or waits for it.
  bool try_lock_shared();

 private:
  std::mutex mu;
  std::condition_variable cv;
  int64_t readers = 0;         // guarded by mu
  int64_t writersWaiting = 0;  // guarded by mu
  bool writer = false;         // guarded by mu
};

}  // namespace vekcomm
