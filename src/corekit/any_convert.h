// Conversions of values of any type (std::any in the canonical forms of
// args.h; other integer and float types are accepted too). Thread-safe.
#pragma once

#include <any>
#include <cstdint>
#include <string>
#include <string_view>

namespace corekit {

// true 1, false 0; floats rounded half away from zero (held at the int32
// limits, NaN 0); integers of every width cut to their low 32 bits; text
// read as a float and rounded (def when unreadable); a Time as its Unix
// seconds cut to 32 bits; any other value (none too) by its %v text read as
// a decimal integer, 0 when that fails.
int32_t GetInt32Value(const std::any& v, int32_t def);

// none: def; text as it is; Bytes as text; floats with six decimals; signed
// integers in decimal; a Time as "yyyy-mm-dd hh:mi:ss" in its zone (empty
// for the zero time); any other type (unsigned integers and flags too): def.
std::string GetStrValue(const std::any& v, std::string_view def);

}  // namespace corekit
