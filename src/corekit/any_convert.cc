#include "corekit/any_convert.h"

#include <cmath>
#include <limits>
#include <optional>

#include "corekit/bytes.h"
#include "corekit/format.h"
#include "corekit/text_convert.h"
#include "corekit/time.h"
#include "corekit/time_text.h"

namespace corekit {
namespace {

template <class T>
const T* As(const std::any& v) {
  return std::any_cast<T>(&v);
}

// The first of the integer types T that v holds, widened to int64 bits.
template <class... T>
std::optional<int64_t> FirstOf(const std::any& v) {
  std::optional<int64_t> out;
  (void)((As<T>(v) ? (out = static_cast<int64_t>(*As<T>(v)), true) : false) || ...);
  return out;
}

// A signed integer of any width, widened.
std::optional<int64_t> SignedOf(const std::any& v) {
  return FirstOf<int64_t, int32_t, int16_t, int8_t, long long>(v);
}

// An unsigned integer of any width, as the bits of an int64.
std::optional<int64_t> UnsignedOf(const std::any& v) {
  return FirstOf<uint64_t, uint32_t, uint16_t, uint8_t, unsigned long long>(v);
}

std::optional<std::string_view> TextOf(const std::any& v) {
  if (auto s = As<std::string>(v)) return *s;
  if (auto s = As<std::string_view>(v)) return *s;
  if (auto s = As<const char*>(v)) return *s ? std::string_view(*s) : std::string_view();
  return std::nullopt;
}

std::optional<double> FloatOf(const std::any& v) {
  if (auto d = As<double>(v)) return *d;
  if (auto f = As<float>(v)) return *f;
  return std::nullopt;
}

int32_t Low32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

int32_t RoundToInt32(double d) {
  if (std::isnan(d)) return 0;
  d = std::round(d);
  if (d <= std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  if (d >= std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(d);
}

}  // namespace

int32_t GetInt32Value(const std::any& v, int32_t def) {
  if (auto b = As<bool>(v)) return *b ? 1 : 0;
  if (auto d = FloatOf(v)) return RoundToInt32(*d);
  if (auto i = SignedOf(v)) return Low32(*i);
  if (auto u = UnsignedOf(v)) return Low32(*u);
  if (auto s = TextOf(v)) {
    auto d = ParseFloat64(*s);
    return d ? RoundToInt32(*d) : def;
  }
  if (auto t = As<Time>(v)) return Low32(t->Unix());
  return Low32(ParseInt64(FormatValue(v), 10).value_or(0));
}

std::string GetStrValue(const std::any& v, std::string_view def) {
  if (!v.has_value()) return std::string(def);
  if (auto s = TextOf(v)) return std::string(*s);
  if (auto b = As<Bytes>(v)) return b->str();
  if (auto d = FloatOf(v)) return Sprintf("%f", *d);
  if (auto i = SignedOf(v)) return std::to_string(*i);
  if (auto t = As<Time>(v)) return DateTimeString2(*t);
  return std::string(def);
}

}  // namespace corekit
