// Texts and conversions of scalar node values, shared by the getters,
// setters, reader and writers. Pure functions, any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "corekit/time.h"

namespace qvsvalue {

// Shortest plain decimal that reads back as v, never an exponent
// ("0.0000001", a 1 and 21 zeros for 1e21); NaN, +Inf, -Inf.
void AppendFloatText(std::string& dst, double v);
// Decimal digits.
void AppendIntText(std::string& dst, int64_t v);
// A byte string: {"$oid":"<24 hex>"} for the object id type,
// {"Decimal128":"<32 hex>"} for the decimal type, else Bin(<hex of the
// first 12 bytes>). Upper-case digits.
void AppendBinaryText(std::string& dst, uint8_t extType, std::string_view bytes);
// Local time of nanoseconds since 1970 as yyyy-mm-dd hh:mi:ss.
void AppendLocalClock(std::string& dst, int64_t unixNano);

// ASCII letters compared without case, other bytes as they are.
bool EqualFoldASCII(std::string_view a, std::string_view b);

// A float truncated toward zero; NaN and values outside the 64-bit range
// give the smallest integer.
int64_t FloatToInt(double v);
// Nanoseconds since 1970-01-01 00:00:00 UTC, held at the 64-bit range.
int64_t UnixNanos(const corekit::Time& t);
// A double narrowed to 32 bits; beyond the range it is an infinity.
float ToFloat32(double v);

}  // namespace qvsvalue
