// What clients that only hold connections can make a process spend in
// descriptors. Every listener admits each accepted connection through its
// ConnCap, which refuses it (the listener closes it at once) when the
// listener already holds its cap, or when the descriptor is one of the
// process's last ones: those are kept for files, peers and databases, so
// a flood of idle clients cannot make a reload or a Redis dial fail.
//
// Descriptors are handed out lowest first, so an accepted descriptor
// numbered n means n others are open; refusing those at or above the
// open-file limit less its reserve keeps the reserve free of accepted
// connections whoever owns them later. A cap counts the connections it
// admitted that are still open, whoever closes them: it never needs to
// be told.
//
// Thread-safe.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include <sys/types.h>

#include "corekit/clock.h"

namespace netio {

// Raises the soft open-file limit to the hard one (once at start); the
// limit in force afterwards.
int64_t RaiseFileLimit();
// The soft open-file limit as last read (at first use or by RaiseFileLimit).
int64_t FileLimit();
// Descriptors never given to accepted connections: a tenth of the limit,
// at least 32.
int64_t ReservedFiles();
// A listener's cap unless it sets one: as set, else three quarters of the
// descriptors connections may take, so that the other listeners keep room.
int64_t DefaultConnCap();
// n <= 0: back to three quarters.
void SetDefaultConnCap(int64_t n);

class ConnCap {
 public:
  // cap <= 0: DefaultConnCap().
  explicit ConnCap(int64_t cap = 0) : cap_(cap) {}
  ConnCap(const ConnCap&) = delete;
  ConnCap& operator=(const ConnCap&) = delete;

  void SetCap(int64_t cap) { cap_.store(cap); }
  // The cap in force.
  int64_t Cap() const;
  // Counts the accepted descriptor in, or refuses it: the caller closes
  // it then.
  bool Admit(int fd);
  // The admitted connections still open.
  int64_t Live();
  int64_t Refused() const { return refused_.load(); }
  // The refusals since the last call that returned some, once a minute at
  // most (0 otherwise): for a caller that logs them.
  int64_t DueRefusals();

 private:
  struct Entry {
    int fd;
    dev_t dev;
    ino_t ino;
  };

  void prune();  // REQUIRES: mu_ held

  std::atomic<int64_t> cap_;
  std::atomic<int64_t> refused_{0};
  std::mutex mu_;
  std::vector<Entry> live_;         // guarded by mu_
  corekit::SteadyTime pruned_{};    // guarded by mu_
  corekit::SteadyTime reported_{};  // guarded by mu_
  int64_t unreported_ = 0;          // guarded by mu_
};

}  // namespace netio
