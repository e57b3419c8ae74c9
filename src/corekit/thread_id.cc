#include "corekit/thread_id.h"

#include <unistd.h>

namespace corekit {

// Not cached per thread: a cached id would be stale in a forked child.
uint64_t GetCurrentThreadID() {
  pid_t tid = gettid();
  return tid > 0 ? static_cast<uint64_t>(tid) : 0;
}

}  // namespace corekit
