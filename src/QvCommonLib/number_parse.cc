/*
 * Reads integers and floats from text, with plain digit loops for the usual short forms and
 * library calls for long ones. The two cores return a value and a kind of failure without building
 * a message, so the Try functions avoid that work, while ParseInt64 and ParseFloat turn the kind
 * into error text. A core that meets too many digits or too large an exponent hands the whole
 * text, sign included, to the platform readers, whose result then counts. PlatformParseInt64 skips
 * the core and also takes a leading plus sign.
 */
#include "QvCommonLib/number_parse.h"

#include <stdlib.h>
#include <locale.h>

#include <charconv>
#include <string>

#include "corekit/format.h"

namespace QvCommonLib {

namespace {

// 10^0 .. 10^31, then 10^(32k) and 10^(-32k): the exponent is split into
// its multiple of 32 and the rest, so every factor is an exact constant.
constexpr double kPow10[32] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10,
                               1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21,
                               1e22, 1e23, 1e24, 1e25, 1e26, 1e27, 1e28, 1e29, 1e30, 1e31};
// Ten entries cover exponents up to 319, so the limit of 300 ends at index 9.
constexpr double kPow10Pos32[10] = {1e0,   1e32,  1e64,  1e96,  1e128,
                                    1e160, 1e192, 1e224, 1e256, 1e288};
constexpr double kPow10Neg32[10] = {1e-0,   1e-32,  1e-64,  1e-96,  1e-128,
                                    1e-160, 1e-192, 1e-224, 1e-256, 1e-288};

// REQUIRES: -300 <= e <= 300.
double Pow10(int e) {
  // 45 gives 1e32 * 1e13, and -45 gives 1e-32 / 1e13.
  if (e >= 0) return kPow10Pos32[e / 32] * kPow10[e % 32];
  return kPow10Neg32[-e / 32] / kPow10[-e % 32];
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// word must be three lower-case letters, since only s is folded.
bool EqualFold3(std::string_view s, const char* word) {
  if (s.size() != 3) return false;
  for (size_t i = 0; i < 3; i++) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != word[i]) return false;
  }
  return true;
}

enum class Status { kOk, kSyntax, kRange };

// strtod_l in the C locale, so that a process locale cannot change the
// decimal point. Only called on texts from_chars accepted.
double StrtodC(std::string_view s) {
  static locale_t c_locale = newlocale(LC_ALL_MASK, "C", nullptr);
  // strtod_l needs a terminated string, which a view need not be.
  std::string z(s);
  return strtod_l(z.c_str(), nullptr, c_locale);
}

// Values too large in size read as infinity without error, too small as
// zero (or a subnormal); only malformed text fails.
Status PlatformFloat(std::string_view s, double* out) {
  double v = 0;
  // Too large and too small are both reported as out of range with v left unchanged, so StrtodC
  // reads the text again to tell infinity from zero.
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec == std::errc::invalid_argument || end != s.data() + s.size()) {
    *out = 0;
    return Status::kSyntax;
  }
  *out = ec == std::errc::result_out_of_range ? StrtodC(s) : v;
  return Status::kOk;
}

Status PlatformInt(std::string_view s, int64_t* out) {
  *out = 0;
  // from_chars takes no plus sign, so one is dropped here. "+-5" keeps its plus and fails instead
  // of reading as -5.
  if (s.size() > 1 && s[0] == '+' && s[1] != '-') s.remove_prefix(1);
  int64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // Checked before the range, so a number that is too large and has a tail is a syntax error.
  if (ec == std::errc::invalid_argument || end != s.data() + s.size()) return Status::kSyntax;
  if (ec == std::errc::result_out_of_range) return Status::kRange;
  *out = v;
  return Status::kOk;
}

corekit::Error PlatformError(std::string_view s, Status st) {
  return corekit::Errorf(st == Status::kRange ? "parsing %q: value out of range" : "parsing %q: invalid syntax",
                         s);
}

enum class IntFail { kNone, kEmpty, kNoDigit, kTail, kPlatform };

struct IntResult {
  int64_t v = 0;
  IntFail fail = IntFail::kNone;
  size_t tail = 0;  // start of the unparsed tail
  Status platform = Status::kOk;
};

IntResult ParseIntCore(std::string_view s) {
  IntResult r;
  if (s.empty()) return r.fail = IntFail::kEmpty, r;
  size_t i = 0;
  // A lone minus does not count as a sign, so it ends as kNoDigit.
  const bool minus = s[0] == '-' && s.size() > 1;
  if (minus) i = 1;
  const size_t j = i;
  uint64_t d = 0;
  while (i < s.size() && IsDigit(s[i])) {
    d = d * 10 + static_cast<uint64_t>(s[i] - '0');
    // The 19th character, sign included, sends the whole text to PlatformInt, which finds
    // 9223372036854775808 out of range. The 18 digits that can remain below fit in int64_t, so the
    // casts and the negation cannot overflow.
    if (++i > 18) {
      r.platform = PlatformInt(s, &r.v);
      if (r.platform != Status::kOk) r.fail = IntFail::kPlatform;
      return r;
    }
  }
  if (i == j) return r.fail = IntFail::kNoDigit, r;
  if (i < s.size()) return r.fail = IntFail::kTail, r.tail = i, r;
  r.v = minus ? -static_cast<int64_t>(d) : static_cast<int64_t>(d);
  return r;
}

enum class FloatFail {
  kNone,
  kEmpty,
  kLoneMinus,
  kTail,
  kFraction,
  kSyntax,
  kExponent,
  kPlatform,          // platform syntax error, returned as it is
  kPlatformMantissa,  // platform syntax error after a long mantissa
  kPlatformExponent,  // platform syntax error after a large exponent
};

// tail points into the caller's text and is valid only as long as that is.
struct FloatResult {
  double v = 0;
  FloatFail fail = FloatFail::kNone;
  std::string_view tail;
};

// Reads the whole text again. A long but well-formed number succeeds here; kind is used only if
// this reading fails too.
FloatResult Fallback(std::string_view s, FloatFail kind) {
  FloatResult r;
  if (PlatformFloat(s, &r.v) != Status::kOk) r.fail = kind;
  return r;
}

FloatResult ParseFloatCore(std::string_view s) {
  FloatResult r;
  const size_t n = s.size();
  if (n == 0) return r.fail = FloatFail::kEmpty, r;
  size_t i = 0;
  const bool minus = s[0] == '-';
  if (minus && ++i >= n) return r.fail = FloatFail::kLoneMinus, r;
  const size_t j = i;
  uint64_t d = 0;
  while (i < n && IsDigit(s[i])) {
    d = d * 10 + static_cast<uint64_t>(s[i] - '0');
    if (++i > 18) return Fallback(s, FloatFail::kPlatform);
  }
  // Without a leading digit only inf and nan are accepted, in any letter case. ".5" fails with the
  // tail ".5", and "+5" with the tail "5".
  if (i == j) {
    std::string_view word = s.substr(j);
    if (!word.empty() && word[0] == '+') word.remove_prefix(1);
    if (EqualFold3(word, "inf")) return r.v = minus ? -PositiveInf : PositiveInf, r;
    if (EqualFold3(word, "nan")) return r.v = NaNValue, r;
    return r.fail = FloatFail::kTail, r.tail = word, r;
  }
  double f = static_cast<double>(d);
  if (i < n && s[i] == '.') {
    // The text may not end at the point: "5." fails, while "5.e3" reads as 5000.
    if (++i >= n) return r.fail = FloatFail::kFraction, r;
    const size_t k = i;
    while (i < n && IsDigit(s[i])) {
      const uint64_t digit = static_cast<uint64_t>(s[i] - '0');
      // Tests before multiplying that d * 10 + digit still fits in 64 bits.
      if (d > (UINT64_MAX - digit) / 10) return Fallback(s, FloatFail::kPlatformMantissa);
      d = d * 10 + digit;
      // Leading zeros do not make d grow, so the length is limited too. At most 23 characters
      // remain from j, 21 of them decimals, which keeps the index into kPow10 in range.
      if (++i - j >= 24) return Fallback(s, FloatFail::kPlatformMantissa);
    }
    // 12.5 is 125 / 10. Powers of ten up to 1e22 are exact doubles, so the division adds just one
    // rounding.
    f = static_cast<double>(d) / kPow10[i - k];
  }
  if (i < n) {
    if (s[i] != 'e' && s[i] != 'E') return r.fail = FloatFail::kSyntax, r;
    if (++i >= n) return r.fail = FloatFail::kExponent, r;
    bool exp_minus = false;
    if (s[i] == '+' || s[i] == '-') {
      exp_minus = s[i] == '-';
      if (++i >= n) return r.fail = FloatFail::kExponent, r;
    }
    const size_t e0 = i;
    int exp = 0;
    while (i < n && IsDigit(s[i])) {
      exp = exp * 10 + (s[i] - '0');
      i++;
      // Leaving the sum here keeps exp from overflowing however many digits follow. The rest must
      // still be digits; then 1e400 reads as infinity and 1e-400 as 0, without error.
      if (exp > 300) {
        for (; i < n; i++) {
          if (!IsDigit(s[i])) return r.fail = FloatFail::kSyntax, r;
        }
        return Fallback(s, FloatFail::kPlatformExponent);
      }
    }
    if (i == e0) return r.fail = FloatFail::kExponent, r;
    if (i < n) return r.fail = FloatFail::kSyntax, r;
    // exp is at most 300 here, as Pow10 requires.
    f *= Pow10(exp_minus ? -exp : exp);
  }
  r.v = minus ? -f : f;
  return r;
}

}  // namespace

std::pair<int64_t, corekit::Error> PlatformParseInt64(std::string_view text) {
  int64_t v = 0;
  const Status st = PlatformInt(text, &v);
  if (st != Status::kOk) return {0, PlatformError(text, st)};
  return {v, corekit::Error()};
}

std::pair<int64_t, corekit::Error> ParseInt64(std::string_view text) {
  const IntResult r = ParseIntCore(text);
  switch (r.fail) {
    case IntFail::kNone:
      return {r.v, corekit::Error()};
    case IntFail::kEmpty:
      return {0, corekit::NewError("cannot parse int64 from empty string")};
    case IntFail::kNoDigit:
      return {0, corekit::Errorf("cannot parse int64 from %q", text)};
    case IntFail::kTail:
      return {0, corekit::Errorf("unparsed tail left after parsing int64 form %q: %q", text,
                                 text.substr(r.tail))};
    case IntFail::kPlatform:
      break;
  }
  // Reached only for kPlatform, the one kind whose message depends on the platform status.
  return {0, PlatformError(text, r.platform)};
}

bool TryParseInt64(std::string_view text, int64_t* out) {
  const IntResult r = ParseIntCore(text);
  *out = r.v;
  return r.fail == IntFail::kNone;
}

std::pair<double, corekit::Error> ParseFloat(std::string_view text) {
  const FloatResult r = ParseFloatCore(text);
  switch (r.fail) {
    case FloatFail::kNone:
      return {r.v, corekit::Error()};
    case FloatFail::kEmpty:
      return {0, corekit::NewError("cannot parse float64 from empty string")};
    case FloatFail::kLoneMinus:
    case FloatFail::kSyntax:
      return {0, corekit::Errorf("cannot parse float64 from %q", text)};
    case FloatFail::kTail:
      return {0, corekit::Errorf("unparsed tail left after parsing float64 from %q: %q", text, r.tail)};
    case FloatFail::kFraction:
      return {0, corekit::Errorf("cannot parse fractional part in %q", text)};
    case FloatFail::kExponent:
      return {0, corekit::Errorf("cannot parse exponent in %q", text)};
    case FloatFail::kPlatform:
      // PlatformFloat reports no range errors, so a failure from it is a syntax error.
      return {0, PlatformError(text, Status::kSyntax)};
    case FloatFail::kPlatformMantissa:
      return {0, corekit::Errorf("cannot parse mantissa in %q: %s", text,
                                 PlatformError(text, Status::kSyntax).Error())};
    case FloatFail::kPlatformExponent:
      break;
  }
  return {0, corekit::Errorf("cannot parse exponent in %q: %s", text,
                             PlatformError(text, Status::kSyntax).Error())};
}

// On failure *out is set to 0, not left as it was.
bool TryParseFloat(std::string_view text, double* out) {
  const FloatResult r = ParseFloatCore(text);
  *out = r.v;
  return r.fail == FloatFail::kNone;
}

double StrToFloatDef(std::string_view text, double def) {
  double v;
  return TryParseFloat(text, &v) ? v : def;
}

}  // namespace QvCommonLib
