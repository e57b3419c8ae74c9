/*
 * A layout is cut into tokens from left to right, and writing and reading share that one cutter,
 * so both directions agree on what a layout means. Writing takes the calendar fields of the time
 * once and appends text token by token. Reading moves separate positions through layout and text,
 * gathers the fields in locals, and builds a Time only when the whole text is used up and the day
 * exists in its month. A mismatch at any step gives an empty optional, which StrToTimeDef turns
 * into the caller's default.
 */
#include "corekit/time_layout.h"

namespace corekit {

namespace {

enum class Field { kLiteral, kYear4, kYear2, kMonth, kDay, kHour, kMinute, kSecond, kFraction };

struct Token {
  Field field;
  size_t len;  // bytes of the layout it takes
};

// The first entry that fits wins, so "yyyy" must stay ahead of "yy": otherwise a four-digit year
// would be read as two two-digit ones. Matching is case-sensitive and there is no escape, so "mm"
// inside a word of the layout is still the month. pos may not lie beyond the end of the layout, or
// substr throws.
Token NextToken(std::string_view layout, size_t pos) {
  static constexpr struct {
    std::string_view text;
    Field field;
  } kFields[] = {{"yyyy", Field::kYear4}, {"yy", Field::kYear2},    {"mm", Field::kMonth},
                 {"dd", Field::kDay},     {"hh", Field::kHour},     {"mi", Field::kMinute},
                 {"ss", Field::kSecond},  {".fff", Field::kFraction}, {",fff", Field::kFraction}};
  const std::string_view rest = layout.substr(pos);
  for (const auto& f : kFields) {
    if (rest.starts_with(f.text)) return {f.field, f.text.size()};
  }
  return {Field::kLiteral, 1};
}

void Append2(std::string& out, int v) {
  out += static_cast<char>('0' + v / 10 % 10);
  out += static_cast<char>('0' + v % 10);
}

// The bound is tested first, so callers may ask about positions past the end and get false.
bool IsDigit(std::string_view s, size_t i) { return i < s.size() && s[i] >= '0' && s[i] <= '9'; }

// Exactly n digits at *pos.
bool FixedDigits(std::string_view text, size_t* pos, size_t n, int* out) {
  // *pos and *out change only on success. Signs and blanks are not digits, so "+024" fails as a
  // year.
  int v = 0;
  for (size_t k = 0; k < n; ++k) {
    if (!IsDigit(text, *pos + k)) return false;
    v = v * 10 + (text[*pos + k] - '0');
  }
  *pos += n;
  *out = v;
  return true;
}

// A separator and one or more digits at *pos: the nanoseconds (digits
// past the ninth are read and dropped).
bool Fraction(std::string_view text, size_t* pos, int64_t* nsec) {
  size_t i = *pos;
  // A separator without a digit behind it is left unread, so "07:08:09." later fails as having
  // text left over.
  if (i >= text.size() || (text[i] != '.' && text[i] != ',') || !IsDigit(text, i + 1)) return false;
  ++i;
  int64_t v = 0;
  int digits = 0;
  for (; IsDigit(text, i); ++i) {
    // Nine digits are whole nanoseconds; the rest are cut off, not rounded, which also keeps v
    // from overflowing.
    if (digits < 9) {
      v = v * 10 + (text[i] - '0');
      ++digits;
    }
  }
  // Scales a short fraction up: ".25" gives v = 25 after 2 digits, and seven more factors of ten
  // make 250000000.
  for (; digits < 9; ++digits) v *= 10;
  *pos = i;
  *nsec = v;
  return true;
}

}  // namespace

std::string FormatTime(const Time& t, std::string_view layout) {
  const CivilFields f = t.Fields();
  std::string out;
  out.reserve(layout.size() + 8);
  for (size_t pos = 0; pos < layout.size();) {
    const Token tok = NextToken(layout, pos);
    switch (tok.field) {
      case Field::kLiteral: out += layout[pos]; break;
      case Field::kYear4:
        Append2(out, f.year / 100);
        Append2(out, f.year % 100);
        break;
      case Field::kYear2: Append2(out, f.year % 100); break;
      case Field::kMonth: Append2(out, f.month); break;
      case Field::kDay: Append2(out, f.day); break;
      case Field::kHour: Append2(out, f.hour); break;
      case Field::kMinute: Append2(out, f.minute); break;
      case Field::kSecond: Append2(out, f.second); break;
      case Field::kFraction:
        // 120000000 ns is 120 ms, digits "120", written as ".12". Below one millisecond nothing is
        // written, not even the separator; the test for nonzero also ensures that find_last_not_of
        // finds a digit.
        if (int ms = f.nanosecond / 1000000; ms != 0) {
          const char digits[3] = {static_cast<char>('0' + ms / 100),
                                  static_cast<char>('0' + ms / 10 % 10),
                                  static_cast<char>('0' + ms % 10)};
          const std::string_view d(digits, 3);
          out += layout[pos];
          out += d.substr(0, d.find_last_not_of('0') + 1);
        }
        break;
    }
    pos += tok.len;
  }
  return out;
}

std::optional<Time> ParseTime(std::string_view layout, std::string_view text, const Zone& zone) {
  int year = 0, month = 1, day = 1, hour = 0, minute = 0, second = 0;
  int64_t nsec = 0;
  size_t i = 0;
  for (size_t pos = 0; pos < layout.size();) {
    const Token tok = NextToken(layout, pos);
    // Stepping ahead before the switch is what lets the literal case look back at pos - 1 and the
    // seconds case look at the token that follows.
    pos += tok.len;
    switch (tok.field) {
      case Field::kLiteral: {
        const char c = layout[pos - 1];
        // A run of blanks in the layout counts as one and takes a run of any length in the text,
        // but at least one blank.
        if (c == ' ') {
          while (pos < layout.size() && layout[pos] == ' ') ++pos;
          if (i >= text.size() || text[i] != ' ') return std::nullopt;
          while (i < text.size() && text[i] == ' ') ++i;
        } else {
          if (i >= text.size() || text[i] != c) return std::nullopt;
          ++i;
        }
        break;
      }
      case Field::kYear4:
        if (!FixedDigits(text, &i, 4, &year)) return std::nullopt;
        break;
      case Field::kYear2:
        if (!FixedDigits(text, &i, 2, &year)) return std::nullopt;
        year += year >= 69 ? 1900 : 2000;
        break;
      case Field::kMonth:
        if (!FixedDigits(text, &i, 2, &month) || month < 1 || month > 12) return std::nullopt;
        break;
      case Field::kDay:
        // Only the digits are read here: the limit depends on year and month, which may come later
        // in the layout, as in "dd/mm/yyyy".
        if (!FixedDigits(text, &i, 2, &day)) return std::nullopt;
        break;
      case Field::kHour:
        // The hour takes two digits whenever the second character is a digit: "7:08" gives 7, but
        // "708" under "hhmi" reads 70 and fails.
        if (!FixedDigits(text, &i, IsDigit(text, i + 1) ? 2 : 1, &hour) || hour > 23) {
          return std::nullopt;
        }
        break;
      case Field::kMinute:
        if (!FixedDigits(text, &i, 2, &minute) || minute > 59) return std::nullopt;
        break;
      case Field::kSecond:
        if (!FixedDigits(text, &i, 2, &second) || second > 59) return std::nullopt;
        // A fraction after the seconds is taken even when the layout has none.
        if (pos >= layout.size() || NextToken(layout, pos).field != Field::kFraction) {
          Fraction(text, &i, &nsec);
        }
        break;
      // The result is ignored because the fraction is optional; without one nsec keeps its value.
      case Field::kFraction: Fraction(text, &i, &nsec); break;
    }
  }
  // This must come before Date, which would carry 2023-02-29 over to March 1 instead of refusing
  // it. Without a year in the layout the year is 0, a leap year, so 29 February passes.
  if (i != text.size() || day < 1 || day > DaysInMonth(year, month)) return std::nullopt;
  return Time::Date(year, month, day, hour, minute, second, nsec, zone);
}

Time StrToTimeDef(std::string_view text, std::string_view layout, const Zone& zone,
                  const Time& def) {
  // Needed because some layouts match an empty text: ".fff" alone would give 0000-01-01 instead of
  // def.
  if (text.empty()) return def;
  return ParseTime(layout, text, zone).value_or(def);
}

}  // namespace corekit
