/*
 * Runs threads that loop on OnWork and are counted in worker_n. A surplus thread counts itself out
 * in tryLeave; the others are counted out by left when their loop ends or throws. left also
 * signals changed_, on which Close waits for the count to fall.
 */
#include "hux/goutils/utils/workers.h"

#include <chrono>

#include "corekit/clock.h"
#include "corekit/format.h"
#include "hux/goutils/utils/panic_handler.h"

namespace utils {
namespace {

// The set whose work function the calling thread runs, if any.
thread_local const Workers* tlCurrentSet = nullptr;

constexpr int kFastIdleCycles = 10;

}  // namespace

std::shared_ptr<Workers> NewWorkers() { return std::make_shared<Workers>(); }

Workers& Workers::ConfigMax(int64_t count) {
  worker_max.store(count);
  if (count < worker_min.load()) worker_min.store(count);
  return *this;
}

Workers& Workers::ConfigMin(int64_t count) {
  worker_min.store(count);
  if (worker_max.load() < count) worker_max.store(count);
  return *this;
}

void Workers::CheckStart() {
  closeflag.store(0);
  innerConfig([this] {
    while (closeflag.load() != 1 && worker_n.load() < worker_min.load()) startWorker();
  });
}

void Workers::innerConfig(std::function<void()> job) {
  int32_t idle = 0;
  // The flag stays set until the start-up thread ends, also by an exception, through Reset.
  if (!configflag.compare_exchange_strong(idle, 1)) return;
  StartFunc2([self = shared_from_this(), job = std::move(job)] {
    struct Reset {
      std::atomic<int32_t>& flag;
      ~Reset() { flag.store(0); }
    } reset{self->configflag};
    job();
  });
}

void Workers::CheckGrow() {
  if (worker_n.load() >= worker_max.load()) return;
  int64_t last = lastIdleT.load();
  // Zero means that no thread has idled yet, which permits growth.
  if (last != 0 && static_cast<double>(corekit::Now().UnixNano() - last) / 1e9 <= 5.0) return;
  startWorker();
}

void Workers::startWorker() {
  // Counted before the thread runs, so that CheckStart's loop sees it at once and does not start
  // too many.
  worker_n.fetch_add(1);
  StartFunc2([self = shared_from_this()] {
    tlCurrentSet = self.get();
    // Also on the way out of a failing work function.
    struct Leave {
      Workers* set;
      bool countedOut = false;
      ~Leave() {
        tlCurrentSet = nullptr;
        set->left(countedOut);
      }
    } leave{self.get()};
    leave.countedOut = self->innerDoWork();
  });
}

void Workers::left(bool countedOut) {
  std::lock_guard lock(mu_);
  // The flag prevents counting a surplus thread out twice.
  if (!countedOut) worker_n.fetch_sub(1);
  changed_.notify_all();
}

bool Workers::tryLeave() {
  int32_t n = worker_n.load();
  while (n > worker_min.load()) {
    // With two threads running and a minimum of 1, both may try, but one exchange succeeds; the
    // other reloads 1 and stays.
    if (worker_n.compare_exchange_weak(n, n - 1)) return true;
  }
  return false;
}

void Workers::pause(corekit::Duration d) {
  std::unique_lock lock(mu_);
  changed_.wait_for(lock, std::chrono::nanoseconds(d), [&] { return closeflag.load() == 1; });
}

bool Workers::innerDoWork() {
  int idle = 0;
  bool surplusSeen = false;
  while (closeflag.load() != 1) {
    if (!OnWork) {
      pause(100 * corekit::Millisecond);
      continue;
    }
    if (OnWork()) {
      idle = 0;
      continue;
    }
    idle++;
    pause(idle <= kFastIdleCycles ? corekit::Millisecond : 100 * corekit::Millisecond);
    lastIdleT.store(corekit::Now().UnixNano());
    if (worker_n.load() <= worker_min.load()) continue;
    // The first sight of a surplus costs a further pause; the thread leaves at a later idle cycle
    // if the surplus is still there.
    if (!surplusSeen) {
      surplusSeen = true;
      pause(100 * corekit::Millisecond);
      continue;
    }
    if (tryLeave()) return true;
  }
  return false;
}

void Workers::Close() {
  std::unique_lock lock(mu_);
  closeflag.store(1);
  changed_.notify_all();
  // A thread that calls Close from OnWork cannot leave before Close returns, so waiting for zero
  // would not end.
  int32_t own = tlCurrentSet == this ? 1 : 0;
  changed_.wait(lock, [&] { return worker_n.load() <= own; });
}

std::string Workers::StatusString() const {
  return corekit::Sprintf("worker:%d|%d|%d", worker_min.load(), worker_n.load(), worker_max.load());
}

}  // namespace utils
