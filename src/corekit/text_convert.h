// Numbers and flags read from text; every reader returns the caller's
// default (or 0 where said) instead of failing. No blanks are skipped unless
// said. Thread-safe.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace corekit {

// Optional sign and digits of the base (2..36, either case), within int64.
std::optional<int64_t> ParseInt64(std::string_view text, int base);

// Optional sign, digits with an optional fraction and an optional exponent;
// a value too large for a double does not parse, one too small gives 0.
std::optional<double> ParseFloat64(std::string_view text);

// Decimal value, else def.
int64_t StrToIntDef(std::string_view text, int64_t def);

// Decimal value; else, after a "0x" prefix (lowercase x), the rest read as
// hexadecimal; else def.
int64_t StrToInt64Def(std::string_view text, int64_t def);

// As StrToInt64Def, cut to the low 8 bits as a signed value.
int8_t StrToInt8Def(std::string_view text, int8_t def);

double StrToFloat64Def(std::string_view text, double def);

// The first three sep-separated parts, each trimmed and read as a double;
// missing or unreadable parts give 0.
std::array<double, 3> StrTo3Float64(std::string_view text, std::string_view sep);

// The same without trimming; a present but unreadable part gives def, a
// missing one 0.
std::array<double, 3> StrTo3FloatList(std::string_view text, std::string_view sep, double def);

// Empty text: def; else true exactly for "true", "TRUE", "1", "YES", "yes"
// and "是".
bool TryStrToBool(std::string_view text, bool def);

}  // namespace corekit
