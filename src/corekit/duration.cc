/*
 * Turns configuration texts into nanosecond counts by two separate routes. ParseDuration tries the
 * strict standard form first and falls back to a time of day picked by byte length, while
 * ParseDurationEx reads one number with one unit from a wider table. The strict parser consumes
 * its view from the front, one number and unit at a time, and works in unsigned integers up to
 * 2^63 so that the most negative Duration can be read.
 */
#include "corekit/duration.h"

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "corekit/text_convert.h"
#include "corekit/text_split.h"
#include "corekit/time_layout.h"

namespace corekit {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Digits at the front of s (consumed); false when the value passes 2^63.
bool LeadingInt(std::string_view& s, uint64_t* out) {
  uint64_t x = 0;
  size_t i = 0;
  for (; i < s.size() && IsDigit(s[i]); ++i) {
    // Checked before multiplying, so the product cannot wrap. The second check admits exactly
    // 2^63, which is valid only after a minus sign.
    if (x > (uint64_t{1} << 63) / 10) return false;
    x = x * 10 + static_cast<uint64_t>(s[i] - '0');
    if (x > (uint64_t{1} << 63)) return false;
  }
  s.remove_prefix(i);
  *out = x;
  return true;
}

// Fraction digits at the front of s (consumed), as value / scale; digits
// beyond what 63 bits hold are dropped.
void LeadingFraction(std::string_view& s, uint64_t* value, double* scale) {
  uint64_t x = 0;
  double sc = 1;
  bool overflow = false;
  size_t i = 0;
  for (; i < s.size() && IsDigit(s[i]); ++i) {
    // Further digits are still consumed, so that the unit is found after them, but they no longer
    // change the value.
    if (overflow) continue;
    const uint64_t y = x * 10 + static_cast<uint64_t>(s[i] - '0');
    // y may already have wrapped, which is well defined for unsigned values; the test on x catches
    // that case.
    if (x > ((uint64_t{1} << 63) - 1) / 10 || y > (uint64_t{1} << 63)) {
      overflow = true;
      continue;
    }
    x = y;
    sc *= 10;
  }
  s.remove_prefix(i);
  *value = x;
  *scale = sc;
}

std::optional<uint64_t> UnitNanos(std::string_view u) {
  static constexpr std::pair<std::string_view, uint64_t> kUnits[] = {
      {"ns", 1},
      {"us", 1000},
      {"\xC2\xB5s", 1000},  // micro sign
      {"\xCE\xBCs", 1000},  // Greek mu
      {"ms", 1000000},
      {"s", 1000000000},
      {"m", 60000000000},
      {"h", 3600000000000},
  };
  for (const auto& [name, ns] : kUnits) {
    if (u == name) return ns;
  }
  return std::nullopt;
}

std::optional<Duration> UnitFactor(std::string unit) {
  constexpr Duration kDay = 24 * Hour;
  static constexpr std::pair<std::string_view, Duration> kExact[] = {
      {"s", Second},      {"S", Second},       {"秒", Second},      {"", Second},
      {"ms", Millisecond}, {"MS", Millisecond}, {"毫秒", Millisecond}, {"m", Minute},
      {"M", Minute},      {"分", Minute},      {"分钟", Minute},     {"h", Hour},
      {"H", Hour},        {"时", Hour},        {"小时", Hour},
  };
  static constexpr std::pair<std::string_view, Duration> kLowered[] = {
      {"d", kDay},           {"day", kDay},         {"天", kDay},          {"w", 7 * kDay},
      {"week", 7 * kDay},    {"周", 7 * kDay},      {"month", 30 * kDay},  {"月", 30 * kDay},
      {"个月", 30 * kDay},   {"y", 366 * kDay},     {"year", 366 * kDay},  {"年", 366 * kDay},
  };
  // Exact spellings come before lowering because case can matter: "M" is minutes, and "Ms" matches
  // neither table since "ms" is absent from the lowered one.
  for (const auto& [name, factor] : kExact) {
    if (unit == name) return factor;
  }
  for (char& c : unit) {
    // Only ASCII letters are changed, which leaves the bytes of the Chinese units intact.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  for (const auto& [name, factor] : kLowered) {
    if (unit == name) return factor;
  }
  return std::nullopt;
}

}  // namespace

std::optional<Duration> ParseStandardDuration(std::string_view s) {
  bool neg = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  // Tested after the sign is removed, so "-0" and "+0" pass as well; any other number needs a
  // unit.
  if (s == "0") return 0;
  if (s.empty()) return std::nullopt;
  constexpr uint64_t kLimit = uint64_t{1} << 63;
  uint64_t total = 0;
  while (!s.empty()) {
    if (s[0] != '.' && !IsDigit(s[0])) return std::nullopt;
    const size_t before = s.size();
    uint64_t v = 0;
    if (!LeadingInt(s, &v)) return std::nullopt;
    const bool pre = before != s.size();
    uint64_t f = 0;
    double scale = 1;
    bool post = false;
    if (!s.empty() && s[0] == '.') {
      s.remove_prefix(1);
      const size_t at = s.size();
      LeadingFraction(s, &f, &scale);
      post = at != s.size();
    }
    // Digits on one side of the point are enough: ".5s" and "1.s" pass, ".s" does not.
    if (!pre && !post) return std::nullopt;
    size_t i = 0;
    while (i < s.size() && s[i] != '.' && !IsDigit(s[i])) ++i;
    // The unit runs up to the next digit or point. In "1h-2m" that makes it "h-", which is
    // unknown, so a sign inside the text is refused.
    const auto unit = UnitNanos(s.substr(0, i));
    if (!unit) return std::nullopt;
    s.remove_prefix(i);
    // Dividing the limit first shows whether the multiplication below would pass it.
    if (v > kLimit / *unit) return std::nullopt;
    v *= *unit;
    if (f > 0) {
      // For "1.5h", f is 5 and scale is 10, so 5 * 360000000000 adds 1800000000000 ns, half an
      // hour.
      v += static_cast<uint64_t>(static_cast<double>(f) * (static_cast<double>(*unit) / scale));
      if (v > kLimit) return std::nullopt;
    }
    total += v;
    if (total > kLimit) return std::nullopt;
  }
  // Unsigned negation lets a total of 2^63 become the smallest Duration; a positive total must
  // stay one below that.
  if (neg) return static_cast<Duration>(0 - total);
  if (total > kLimit - 1) return std::nullopt;
  return static_cast<Duration>(total);
}

Duration ParseDuration(std::string_view text) {
  // "08" has no unit and fails here, then its two bytes select the hour form and give 8 hours.
  if (auto d = ParseStandardDuration(text)) return *d;
  std::optional<Time> t;
  switch (text.size()) {
    case 5: t = ParseTime("hh:mi", text, Zone::UTC()); break;
    case 8: t = ParseTime("hh:mi:ss", text, Zone::UTC()); break;
    case 4:
      t = ParseTime("hhmi", text, Zone::UTC());
      if (!t) t = ParseTime("hh:mi", text, Zone::UTC());
      break;
    case 2: t = ParseTime("hh", text, Zone::UTC()); break;
    default: break;
  }
  // Unreadable text and midnight both give 0; a caller that must tell failure apart can use
  // ParseStandardDuration.
  return t ? t->Sub(ClockOrigin) : 0;
}

Duration ParseDurationEx(std::string_view text, Duration def) {
  auto [number, unit] = SplitQuantifiersUnits(text);
  const auto v = ParseFloat64(number);
  if (!v) return def;
  const auto factor = UnitFactor(std::move(unit));
  if (!factor) return def;
  // Out-of-range products are held at the limits.
  const double ns = std::trunc(*v * static_cast<double>(*factor));
  // As a double this constant rounds to 2^63, so the test catches the values whose conversion to a
  // 64-bit integer would be undefined.
  if (ns >= 9223372036854775807.0) return std::numeric_limits<Duration>::max();
  if (ns <= -9223372036854775808.0) return std::numeric_limits<Duration>::min();
  return static_cast<Duration>(ns);
}

}  // namespace corekit
