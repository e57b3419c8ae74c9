// Conversions of values of any type (std::any in the canonical forms of
// corekit/args.h; the other integer and float types are accepted too) into
// texts, integers, floats and flags, each with the caller's default.
// Thread-safe (no state).
#pragma once

#include <any>
#include <cstdint>
#include <string>
#include <string_view>

#include "corekit/any_convert.h"
#include "corekit/args.h"

namespace utils {

// none: def; text; bytes as text; floats "%f"; signed integers in decimal;
// a time as "yyyy-mm-dd hh:mi:ss" ("" for the zero time); any other type
// (unsigned integers and flags too): def.
using corekit::GetStrValue;
// flag 0/1; integers of every width cut to 32 bits; floats rounded half
// away from zero; text read as a float and rounded, def when unreadable; a
// time as Unix seconds; anything else (none too) by its %v text read as a
// decimal integer, 0 when that fails.
using corekit::GetInt32Value;

// As GetInt32Value in 64 bits; a time gives Unix nanoseconds. Floats out of
// range are held at the limits, NaN gives 0.
int64_t GetInt64Value(const std::any& v, int64_t def);

// Signed integers and floats as they are; text read, def when unreadable;
// anything else (none, unsigned integers, flags, times): def.
double GetFloat64Value(const std::any& v, double def);

// Text: "" gives def; "true", "TRUE", "1", "YES", "yes" and "是" true,
// other text false. Bytes of length 1: false only for the byte 0; other
// bytes as text. Anything else: GetInt32Value(v, def ? 1 : 0) == 1, so 2
// is false and none is false.
bool GetBoolValue(const std::any& v, bool def);

// GetInt64Value(args[i], def) when args has an element i, else def.
int64_t GetIdxIntValFromVars(const corekit::Args& args, int64_t i, int64_t def);
// args[i] when there is one, else def.
std::any GetIdxValFromVarsDef(const corekit::Args& args, int64_t i, std::any def);

template <class... T>
corekit::Args MakeVars(T&&... values) {
  return corekit::MakeArgs(std::forward<T>(values)...);
}

}  // namespace utils
