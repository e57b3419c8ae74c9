/*
 * Formats instants as HTTP dates and parses three textual forms back. ParseHTTPDate tries the
 * forms in turn, each from the start of the text with a fresh Cursor, and takes the first that
 * fits. The readers advance the cursor and record a failure in its ok flag, so a parser runs all
 * its steps without checking; Make then tests ok once, rejects leftover text and out-of-range
 * fields, and builds the UTC time.
 */
#include "platform/httpserver/http_date.h"

#include <array>
#include <cstdio>

namespace httpserver {
namespace {

constexpr std::array<std::string_view, 7> kDays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<std::string_view, 7> kLongDays = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                       "Thursday", "Friday", "Saturday"};
constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// A small cursor over the text; every reader fails the whole parse.
struct Cursor {
  std::string_view s;
  bool ok = true;

  bool Lit(std::string_view lit) {
    if (ok && s.substr(0, lit.size()) == lit) {
      s.remove_prefix(lit.size());
      return true;
    }
    ok = false;
    return false;
  }
  // Exactly n digits (a leading blank allowed in place of a digit when
  // padded is set).
  int Num(size_t n, bool padded = false) {
    // The comma expression clears ok and returns 0, so callers get a defined value even after a
    // failure.
    if (!ok || s.size() < n) return ok = false, 0;
    int v = 0;
    for (size_t i = 0; i < n; i++) {
      char c = s[i];
      // The skipped blank leaves v at 0, so " 2" reads as 2; a second blank fails.
      if (padded && i == 0 && c == ' ') continue;
      if (c < '0' || c > '9') return ok = false, 0;
      v = v * 10 + (c - '0');
    }
    s.remove_prefix(n);
    return v;
  }
  template <size_t N>
  int Word(const std::array<std::string_view, N>& words) {
    for (size_t i = 0; ok && i < N; i++) {
      // Takes the first entry the text starts with. On "Monday, " kDays matches "Mon" and leaves
      // "day, ", so the next Lit(", ") fails and the long-name form gets its turn.
      if (s.substr(0, words[i].size()) == words[i]) {
        s.remove_prefix(words[i].size());
        return static_cast<int>(i);
      }
    }
    ok = false;
    return 0;
  }
  void Clock(int* h, int* m, int* sec) {
    *h = Num(2);
    Lit(":");
    *m = Num(2);
    Lit(":");
    *sec = Num(2);
  }
};

std::optional<corekit::Time> Make(const Cursor& c, int y, int mon, int d, int h, int mi, int s) {
  // ok is tested first because the fields are mere placeholders after a failed read. mon is
  // checked before DaysInMonth uses it, and second 60 is let through for leap seconds.
  if (!c.ok || !c.s.empty() || mon < 1 || d < 1 || d > corekit::DaysInMonth(y, mon) || h > 23 || mi > 59 ||
      s > 60) {
    return std::nullopt;
  }
  return corekit::Time::Date(y, mon, d, h, mi, s, 0, corekit::Zone::UTC());
}

// "<day>, DD<sep>Mon<sep>YYYY hh:mm:ss GMT": IMF-fixdate with blanks and a
// four-digit year, rfc850-date with "-" and two digits.
template <size_t N>
std::optional<corekit::Time> ParseDayFirst(std::string_view text, const std::array<std::string_view, N>& days,
                                           std::string_view sep, size_t yearDigits) {
  Cursor c{text};
  int h, mi, s;
  c.Word(days);
  c.Lit(", ");
  int d = c.Num(2);
  c.Lit(sep);
  int mon = c.Word(kMonths) + 1;
  c.Lit(sep);
  int y = c.Num(yearDigits);
  c.Lit(" ");
  c.Clock(&h, &mi, &s);
  c.Lit(" GMT");
  // Two-digit years pivot at 69: 68 becomes 2068, 69 becomes 1969.
  if (yearDigits == 2) y += y < 69 ? 2000 : 1900;
  return Make(c, y, mon, d, h, mi, s);
}

std::optional<corekit::Time> ParseAsctime(std::string_view text) {
  Cursor c{text};
  int h, mi, s;
  c.Word(kDays);
  c.Lit(" ");
  int mon = c.Word(kMonths) + 1;
  c.Lit(" ");
  int d = c.Num(2, true);
  c.Lit(" ");
  c.Clock(&h, &mi, &s);
  c.Lit(" ");
  int y = c.Num(4);
  return Make(c, y, mon, d, h, mi, s);
}

}  // namespace

std::string FormatHTTPDate(const corekit::Time& t) {
  corekit::CivilFields f = t.UTC().Fields();
  char buf[40];
  // %s needs terminated text, which data() gives here because the tables view whole string
  // literals.
  std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[f.weekday].data(), f.day,
                kMonths[f.month - 1].data(), f.year, f.hour, f.minute, f.second);
  return buf;
}

std::optional<corekit::Time> ParseHTTPDate(std::string_view text) {
  if (auto t = ParseDayFirst(text, kDays, " ", 4)) return t;
  if (auto t = ParseDayFirst(text, kLongDays, "-", 2)) return t;
  return ParseAsctime(text);
}

}  // namespace httpserver
