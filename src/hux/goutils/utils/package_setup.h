// The toolkit package's process-wide values and its one-time set-up.
//
// SetupPackage() prepares the package's defaults in their order; call it
// from the starting thread before other threads use the package. Calling it
// again does nothing. The accessors below also work before it (each value
// is made on first use); the set-up fixes them at start-up.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "corekit/time.h"

namespace utils {

void SetupPackage();

// When the set-up ran (kept for diagnostics).
corekit::Time SetupTime();

// The program's directory as it was at start-up (GetCurrentDirectory).
const std::string& ProgramDirectory();

// 3 bytes: the start of the MD5 digest of the host name, or random bytes
// when the host name cannot be read. Without either, a corekit::Panic
// "cannot get hostname: <err>; <err>".
const std::array<uint8_t, 3>& MachineId();

// The base-58 alphabet ("0", "O", "I" and "l" left out, lower case first)
// with its reverse table.
struct Base58Alphabet {
  std::string_view alphabet;
  char zero;                             // the first character: digit 0
  std::array<uint8_t, 256> digitOfByte;  // 255 outside the alphabet
  int64_t radix;                         // 58
  int64_t lengthFactor;                  // base-58 digits per input byte, in 1/10000
};
const Base58Alphabet& Base58Tables();

}  // namespace utils
