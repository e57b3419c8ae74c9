// Values of any type as map keys and list members: two values are equal when
// they are of the same kind and value (int64 5 and uint64 5 differ, as do
// the text "a" and the bytes "a"); errors and objects compare by identity.
//
// Only the canonical forms of args.h take part (plus none); other built-in
// numbers and C strings are first turned into them by CanonicalAny. Any
// other type cannot be hashed or compared and raises std::invalid_argument.
// Thread-safe (no state).
#pragma once

#include <any>
#include <cstddef>

namespace corekit {

// v in its canonical form: signed integers as int64_t, unsigned as uint64_t,
// float as double, char pointers and string_view as std::string; every
// other value unchanged.
std::any CanonicalAny(std::any v);

bool AnyEqual(const std::any& a, const std::any& b);
size_t AnyHash(const std::any& v);

struct AnyKeyHash {
  size_t operator()(const std::any& v) const { return AnyHash(v); }
};
struct AnyKeyEqual {
  bool operator()(const std::any& a, const std::any& b) const { return AnyEqual(a, b); }
};

}  // namespace corekit
