/*
 * Sleeps 100 ms before each look at the counter, so a 150 ms time-out is reported after about 200
 * ms.
 */
#include "hux/goutils/utils/wait_counter.h"

#include <chrono>
#include <thread>

namespace utils {

bool WaitWithTimeout::WaitFor(corekit::Duration timeout) {
  auto start = std::chrono::steady_clock::now();
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (cnt.load() <= 0) return true;
    if (std::chrono::steady_clock::now() - start > std::chrono::nanoseconds(timeout)) return false;
  }
}

}  // namespace utils
