/*
 * Turns text into integers, doubles and flags, carrying failure as an empty optional until a
 * default replaces it. The integer readers go through ParseInt64, which builds an unsigned
 * magnitude and applies the sign last. The float readers go through ParseFloat64, which checks the
 * notation first and only then has the library compute the value. No state is kept between calls.
 */
#include "corekit/text_convert.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

#include "corekit/text_split.h"
#include "corekit/text_trim.h"

namespace corekit {
namespace {

// 99 lies above the largest base, 36, so the d >= base test in ParseInt64 turns away non-digits
// and too large digits alike.
int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 99;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Length of the leading run of decimal digits of s from i.
size_t DigitRun(std::string_view s, size_t i) {
  size_t j = i;
  while (j < s.size() && IsDigit(s[j])) j++;
  return j - i;
}

// Whether s is decimal notation: sign, digits, fraction, exponent.
bool IsDecimalFloat(std::string_view s) {
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) i++;
  size_t mant = DigitRun(s, i);
  i += mant;
  if (i < s.size() && s[i] == '.') {
    size_t frac = DigitRun(s, i + 1);
    // Digits on both sides of the point count together: "3." and ".5" pass, while "." leaves mant
    // at 0 and fails.
    mant += frac;
    i += 1 + frac;
  }
  if (mant == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    i++;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) i++;
    size_t exp = DigitRun(s, i);
    if (exp == 0) return false;
    i += exp;
  }
  return i == s.size();
}

// Reads the parts of StrTo3Float64 / StrTo3FloatList.
std::array<double, 3> ThreeFloats(std::string_view text, std::string_view sep, bool trim,
                                  double unreadable) {
  std::array<double, 3> out{0, 0, 0};
  // Four parts rather than three, so that surplus text stays out of the third: "1,2,3,4" gives 1,
  // 2, 3.
  auto parts = SplitN(text, sep, 4);
  for (size_t i = 0; i < 3 && i < parts.size(); i++) {
    auto v = trim ? ParseFloat64(Trim(parts[i])) : ParseFloat64(parts[i]);
    out[i] = v.value_or(unreadable);
  }
  return out;
}

}  // namespace

std::optional<int64_t> ParseInt64(std::string_view text, int base) {
  bool neg = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    neg = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  // Magnitude limit: 2^63 for negative values, 2^63-1 for positive ones.
  const uint64_t limit = neg ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
  uint64_t v = 0;
  for (char c : text) {
    int d = DigitValue(c);
    if (d >= base) return std::nullopt;
    // Checked before multiplying, so that v * base + d cannot pass the limit. At the last digit of
    // "9223372036854775808", v is 922337203685477580 and d is 8: the positive bound is
    // 922337203685477579, which refuses it; with a minus sign the bound is one higher and it fits.
    if (v > (limit - d) / base) return std::nullopt;
    v = v * base + d;
  }
  // Negating while still unsigned avoids signed overflow for 2^63, which becomes INT64_MIN.
  return neg ? static_cast<int64_t>(0 - v) : static_cast<int64_t>(v);
}

std::optional<double> ParseFloat64(std::string_view text) {
  // Keeps out "inf" and "nan", which from_chars would accept, and guarantees that digits[0] below
  // exists.
  if (!IsDecimalFloat(text)) return std::nullopt;
  std::string_view digits = text;
  bool neg = false;
  // from_chars does not take a leading '+', so the sign comes off here and is applied to the
  // result.
  if (digits[0] == '+' || digits[0] == '-') {
    neg = digits[0] == '-';
    digits.remove_prefix(1);
  }
  double v = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  if (ec == std::errc::result_out_of_range) {
    // Tell overflow from underflow; the text is plain decimal notation.
    v = std::strtod(std::string(digits).c_str(), nullptr);
    if (std::isinf(v)) return std::nullopt;
  } else if (ec != std::errc() || end != digits.data() + digits.size()) {
    return std::nullopt;
  }
  return neg ? -v : v;
}

int64_t StrToIntDef(std::string_view text, int64_t def) { return ParseInt64(text, 10).value_or(def); }

int64_t StrToInt64Def(std::string_view text, int64_t def) {
  if (auto v = ParseInt64(text, 10)) return *v;
  // The prefix must come first, so "-0x1F" gives def.
  if (text.starts_with("0x")) return ParseInt64(text.substr(2), 16).value_or(def);
  return def;
}

int8_t StrToInt8Def(std::string_view text, int8_t def) {
  return static_cast<int8_t>(StrToInt64Def(text, def));
}

double StrToFloat64Def(std::string_view text, double def) { return ParseFloat64(text).value_or(def); }

std::array<double, 3> StrTo3Float64(std::string_view text, std::string_view sep) {
  return ThreeFloats(text, sep, true, 0);
}

std::array<double, 3> StrTo3FloatList(std::string_view text, std::string_view sep, double def) {
  return ThreeFloats(text, sep, false, def);
}

bool TryStrToBool(std::string_view text, bool def) {
  if (text.empty()) return def;
  return text == "true" || text == "TRUE" || text == "1" || text == "YES" || text == "yes" ||
         text == "是";
}

}  // namespace corekit
