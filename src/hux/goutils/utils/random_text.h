// Random texts of n characters, each drawn uniformly from an alphabet.
// They serve as record keys, session numbers and file names, so they come
// from the kernel's cryptographic source, not a seeded generator.
// Thread-safe.
#pragma once

#include <cstdint>
#include <string>

#include "corekit/random.h"

namespace utils {

using corekit::RandHexString;                  // "0123456789ABCDEF"
std::string RandNumString(int64_t n);          // "0123456789"
std::string RandNumStringWithout4(int64_t n);  // "012356789"
std::string RandKeyString(int64_t n);          // "0-9" and "A-Z"

}  // namespace utils
