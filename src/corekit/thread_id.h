// Identity of the calling thread. Thread-safe.
#pragma once

#include <cstdint>

namespace corekit {

// The kernel's id of the calling thread: the same for the thread's whole
// life and distinct between live threads; 0 when it cannot be obtained.
uint64_t GetCurrentThreadID();

}  // namespace corekit
