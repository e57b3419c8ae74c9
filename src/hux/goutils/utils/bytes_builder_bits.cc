#include "hux/goutils/utils/bytes_builder_bits.h"

#include <bit>

namespace utils {

bool GetBitValue0(uint64_t v, uint8_t n) { return n >= 1 && n <= 64 && ((v >> (64 - n)) & 1); }

bool GetU8BitValue0(uint8_t v, uint8_t n) { return n < 8 && ((v >> n) & 1); }

uint8_t SetU8BitValue0(uint8_t v, uint8_t n) { return n < 8 ? static_cast<uint8_t>(v | (1u << n)) : v; }

int GetBitOnU32(uint32_t v) { return std::popcount(v); }

int GetBitOnU64(uint64_t v) { return std::popcount(v); }

uint8_t Bool2Byte(bool v) { return v ? 1 : 0; }

std::string Bool2Str(bool v) { return v ? "true" : "false"; }

}  // namespace utils
