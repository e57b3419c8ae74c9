// Single bits, bit counts and flags as bytes. No state; thread-safe.
#pragma once

#include <cstdint>
#include <string>

namespace utils {

// Bit n of v counted from the most significant: n = 1 is the top bit,
// n = 64 the lowest; false for n = 0 and n above 64.
bool GetBitValue0(uint64_t v, uint8_t n);

// Bit n of a flag byte counted from the least significant (n = 0 is the
// 0x01 bit); the two agree, and n above 7 reads false / sets nothing.
bool GetU8BitValue0(uint8_t v, uint8_t n);
uint8_t SetU8BitValue0(uint8_t v, uint8_t n);

// Number of bits set.
int GetBitOnU32(uint32_t v);
int GetBitOnU64(uint64_t v);

uint8_t Bool2Byte(bool v);
std::string Bool2Str(bool v);

}  // namespace utils
