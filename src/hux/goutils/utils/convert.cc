/*
 * Reads a std::any as an integer, float or flag by trying groups of exact types in a fixed order.
 * The helpers for floats, signed integers, unsigned integers and text each give nullopt when the
 * type is not theirs, and the public functions chain them and settle what is left over.
 * GetIdxIntValFromVars and GetIdxValFromVarsDef put a bounds check in front for argument lists.
 */
#include "hux/goutils/utils/convert.h"

#include <cmath>
#include <limits>
#include <optional>

#include "corekit/bytes.h"
#include "corekit/format.h"
#include "corekit/text_convert.h"
#include "corekit/time.h"

namespace utils {
namespace {

// any_cast matches the exact type only, so each type is tried in turn; the fold over || stops at
// the first hit.
template <class... T>
std::optional<int64_t> IntegerOf(const std::any& v) {
  std::optional<int64_t> out;
  (void)((std::any_cast<T>(&v) ? (out = static_cast<int64_t>(*std::any_cast<T>(&v)), true) : false) || ...);
  return out;
}

// long long is listed beside int64_t because the two are distinct types where int64_t is long.
std::optional<int64_t> SignedOf(const std::any& v) {
  return IntegerOf<int64_t, int32_t, int16_t, int8_t, long long>(v);
}

// Unsigned integers as the bits of an int64.
std::optional<int64_t> UnsignedOf(const std::any& v) {
  return IntegerOf<uint64_t, uint32_t, uint16_t, uint8_t, unsigned long long>(v);
}

std::optional<double> FloatOf(const std::any& v) {
  if (const auto* d = std::any_cast<double>(&v)) return *d;
  if (const auto* f = std::any_cast<float>(&v)) return *f;
  return std::nullopt;
}

// The view points into the value held by v or at the caller's characters, so it must not outlive
// them. A null const char* reads as empty text.
std::optional<std::string_view> TextOf(const std::any& v) {
  if (const auto* s = std::any_cast<std::string>(&v)) return *s;
  if (const auto* s = std::any_cast<std::string_view>(&v)) return *s;
  if (const auto* s = std::any_cast<const char*>(&v)) return *s ? std::string_view(*s) : std::string_view();
  return std::nullopt;
}

// Casting a double that does not fit is undefined, so NaN and both limits are handled before the
// cast. 2.5 gives 3 and -2.5 gives -3.
int64_t RoundToInt64(double d) {
  if (std::isnan(d)) return 0;
  d = std::round(d);
  // 2^63 is exact in a double; anything at or above it does not fit.
  if (d >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
  if (d <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(d);
}

}  // namespace

int64_t GetInt64Value(const std::any& v, int64_t def) {
  if (const auto* b = std::any_cast<bool>(&v)) return *b ? 1 : 0;
  if (auto d = FloatOf(v)) return RoundToInt64(*d);
  if (auto i = SignedOf(v)) return *i;
  // The bits are kept, so a uint64_t of 2^64-1 comes out as -1.
  if (auto u = UnsignedOf(v)) return *u;
  if (auto s = TextOf(v)) {
    // Text goes through a double, so integers are sure to stay exact only up to 2^53 in size.
    auto d = corekit::ParseFloat64(*s);
    return d ? RoundToInt64(*d) : def;
  }
  if (const auto* t = std::any_cast<corekit::Time>(&v)) return t->UnixNano();
  return corekit::ParseInt64(corekit::FormatValue(v), 10).value_or(0);
}

double GetFloat64Value(const std::any& v, double def) {
  if (auto d = FloatOf(v)) return *d;
  if (auto i = SignedOf(v)) return static_cast<double>(*i);
  if (auto s = TextOf(v)) return corekit::ParseFloat64(*s).value_or(def);
  return def;
}

bool GetBoolValue(const std::any& v, bool def) {
  if (auto s = TextOf(v)) return corekit::TryStrToBool(*s, def);
  // One byte is taken as a raw flag, so the character '0', byte 48, is true here, unlike the text
  // "0".
  if (const auto* b = std::any_cast<corekit::Bytes>(&v)) {
    if (b->size() == 1) return b->data()[0] != 0;
    return corekit::TryStrToBool(b->view(), def);
  }
  return GetInt32Value(v, def ? 1 : 0) == 1;
}

int64_t GetIdxIntValFromVars(const corekit::Args& args, int64_t i, int64_t def) {
  // The negative test must come first: cast to size_t, -1 would become a huge index.
  if (i < 0 || static_cast<size_t>(i) >= args.size()) return def;
  return GetInt64Value(args[static_cast<size_t>(i)], def);
}

std::any GetIdxValFromVarsDef(const corekit::Args& args, int64_t i, std::any def) {
  if (i < 0 || static_cast<size_t>(i) >= args.size()) return def;
  return args[static_cast<size_t>(i)];
}

}  // namespace utils
