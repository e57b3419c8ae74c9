// Random texts and numbers. Thread-safe.
#pragma once

#include <cstdint>
#include <string>

namespace corekit {

// count uppercase hexadecimal digits from the kernel's random source; these
// texts serve as identifiers, so they must not be guessable from the clock.
std::string RandHexString(int64_t count);

// A number in [0, n) (0 when n <= 0) from the process-wide pseudo-random
// generator, seeded with the clock at first use. Not for identifiers.
int64_t RandIntn(int64_t n);

}  // namespace corekit
