// CRC-24Q, the check value of RTCM 3 frames: polynomial 0x1864CFB, initial
// value 0, no reflection, no final exclusive-or. Carry-less multiplication
// where the processor has it, tables eight bytes a step otherwise. No
// state; thread-safe.
#pragma once

#include <cstdint>
#include <string_view>

namespace utils {

// The CRC of the first n bytes (below 2^24); n past the bytes throws
// std::out_of_range, n <= 0 gives 0.
uint32_t CRC24Q(std::string_view bytes, int64_t n);

// The CRC of all the bytes.
uint32_t CRC24QBuf(std::string_view bytes);

}  // namespace utils
