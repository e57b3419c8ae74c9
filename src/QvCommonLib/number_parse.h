// Number texts of the value tree. The short decimal forms (up to 18
// characters of sign and integer digits, up to 24 of digits and point)
// are read with integer arithmetic and power tables; longer or extreme
// texts go to the platform's decimal parser. Pure functions, any thread.
#pragma once

#include <bit>
#include <cstdint>
#include <limits>
#include <string_view>
#include <utility>

#include "corekit/error.h"

namespace QvCommonLib {

// The values the float readers give for "inf" and "nan".
inline constexpr double PositiveInf = std::numeric_limits<double>::infinity();
inline constexpr double NaNValue = std::bit_cast<double>(uint64_t{0x7FF8000000000001});

// Optional "-" and decimal digits, nothing else ("+1" and " 1" fail).
std::pair<int64_t, corekit::Error> ParseInt64(std::string_view text);
// Optional "-", digits, optional "." and fraction digits, optional
// exponent; or inf / nan in any case.
std::pair<double, corekit::Error> ParseFloat(std::string_view text);
// ParseFloat with def in place of every error.
double StrToFloatDef(std::string_view text, double def);

// The same syntax without building error texts, for readers that drop
// the error: false where ParseInt64 / ParseFloat fail.
bool TryParseInt64(std::string_view text, int64_t* out);
bool TryParseFloat(std::string_view text, double* out);

// The platform's base-10 integer reader: optional sign and digits; a
// range or syntax error names the text.
std::pair<int64_t, corekit::Error> PlatformParseInt64(std::string_view text);

}  // namespace QvCommonLib
