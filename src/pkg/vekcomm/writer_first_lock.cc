/*
 * One mutex guards the counts and one condition variable serves readers and writers; writers count
 * themselves before waiting, which makes new readers hold back.
 */
#include "pkg/vekcomm/writer_first_lock.h"

namespace vekcomm {

void WriterFirstLock::lock() {
  std::unique_lock l(mu);
  ++writersWaiting;
  cv.wait(l, [this] { return !writer && readers == 0; });
  --writersWaiting;
  writer = true;
}

void WriterFirstLock::unlock() {
  {
    std::lock_guard l(mu);
    writer = false;
  }
  // Wakes everyone, since both kinds wait here and a single wake-up could reach a reader that must
  // still yield to a writer.
  cv.notify_all();
}

void WriterFirstLock::lock_shared() {
  std::unique_lock l(mu);
  cv.wait(l, [this] { return !writer && writersWaiting == 0; });
  ++readers;
}

void WriterFirstLock::unlock_shared() {
  bool last = false;
  {
    std::lock_guard l(mu);
    last = --readers == 0;
  }
  if (last) cv.notify_all();
}

bool WriterFirstLock::try_lock_shared() {
  std::lock_guard l(mu);
  if (writer || writersWaiting > 0) return false;
  ++readers;
  return true;
}

}  // namespace vekcomm
