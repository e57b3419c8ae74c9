// Numbers read from text with a caller's default. Nothing is trimmed: a
// blank around the number makes the text unreadable. Thread-safe (no state).
#pragma once

#include <cstdint>
#include <string_view>

namespace utils {

// Signed decimal 64-bit integer (optional "+" or "-"), else def.
int64_t StrToIntDef(std::string_view text, int64_t def);

// As StrToIntDef; a text that is not decimal but starts with "0x" (lower-case
// x) has the rest read as hexadecimal.
int64_t StrToInt64Def(std::string_view text, int64_t def);

// StrToInt64Def cut to its low 8 bits.
int8_t StrToInt8Def(std::string_view text, int8_t def);

double StrToFloat64Def(std::string_view text, double def);
float StrToFloat32Def(std::string_view text, float def);

}  // namespace utils
