#include "corekit/any_key.h"

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeinfo>

#include "corekit/bytes.h"
#include "corekit/error.h"
#include "corekit/object.h"

namespace corekit {
namespace {

template <class To, class... From>
bool Widen(std::any& v) {
  return ((v.type() == typeid(From) ? (v = static_cast<To>(std::any_cast<From>(v)), true) : false) ||
          ...);
}

[[noreturn]] void Uncomparable(const std::any& v) {
  throw std::invalid_argument(std::string("value of type ") + v.type().name() +
                              " cannot be compared or hashed");
}

template <class T>
bool Is(const std::any& v) {
  return v.type() == typeid(T);
}

template <class T>
const T& As(const std::any& v) {
  return *std::any_cast<T>(&v);
}

}  // namespace

std::any CanonicalAny(std::any v) {
  if (Is<int64_t>(v) || Is<std::string>(v) || !v.has_value()) return v;
  if (Widen<int64_t, int, long, long long, short, signed char>(v)) return v;
  if (Widen<uint64_t, unsigned, unsigned long, unsigned long long, unsigned short, unsigned char>(v))
    return v;
  if (Widen<double, float>(v)) return v;
  if (Is<const char*>(v)) return std::string(As<const char*>(v) ? As<const char*>(v) : "");
  if (Is<char*>(v)) return std::string(As<char*>(v) ? As<char*>(v) : "");
  if (Is<std::string_view>(v)) return std::string(As<std::string_view>(v));
  if (Is<char>(v)) return std::string(1, As<char>(v));
  return v;
}

bool AnyEqual(const std::any& a, const std::any& b) {
  if (a.type() != b.type()) return false;
  if (!a.has_value()) return true;
  if (Is<int64_t>(a)) return As<int64_t>(a) == As<int64_t>(b);
  if (Is<std::string>(a)) return As<std::string>(a) == As<std::string>(b);
  if (Is<uint64_t>(a)) return As<uint64_t>(a) == As<uint64_t>(b);
  if (Is<double>(a)) return As<double>(a) == As<double>(b);
  if (Is<bool>(a)) return As<bool>(a) == As<bool>(b);
  if (Is<Bytes>(a)) return As<Bytes>(a) == As<Bytes>(b);
  if (Is<ObjectPtr>(a)) return As<ObjectPtr>(a) == As<ObjectPtr>(b);
  if (Is<Error>(a)) return As<Error>(a) == As<Error>(b);
  Uncomparable(a);
}

size_t AnyHash(const std::any& v) {
  if (!v.has_value()) return 0;
  if (Is<int64_t>(v)) return std::hash<int64_t>()(As<int64_t>(v));
  if (Is<std::string>(v)) return std::hash<std::string>()(As<std::string>(v));
  if (Is<uint64_t>(v)) return std::hash<uint64_t>()(As<uint64_t>(v));
  if (Is<double>(v)) return std::hash<double>()(As<double>(v));
  if (Is<bool>(v)) return std::hash<bool>()(As<bool>(v));
  if (Is<Bytes>(v)) return std::hash<std::string_view>()(As<Bytes>(v).view());
  if (Is<ObjectPtr>(v)) return std::hash<ObjectPtr>()(As<ObjectPtr>(v));
  // Identical errors share their text, so the text is a sound hash.
  if (Is<Error>(v)) return std::hash<std::string>()(As<Error>(v).Error());
  Uncomparable(v);
}

}  // namespace corekit
