/*
 * Reads a whole text as a point in time by trying fixed layouts in order and returning the first
 * that fits. The zoned layouts each get a new ZonedParser, which consumes the text from the front
 * field by field, gathers the parts in its members, and only then checks their ranges and picks
 * the zone of the result. The local layouts are left to corekit's parser. No match gives an empty
 * optional, so callers choose their own default.
 */
#include "qvsvalue/time_text.h"

#include <cstdint>
#include <string>

#include "corekit/time_layout.h"

namespace qvsvalue {

namespace {

const char* const kLocalLayouts[] = {"yyyy-mm-ddThh:mi:ssZ", "yyyy-mm-dd hh:mi:ss", "yyyy/mm/dd hh:mi:ss"};

// Layouts of the zone-aware forms, one letter per field:
//   Y year, y two-digit year, M month, N month name, D day,
//   W weekday name, w short weekday name, h hour (one or two digits),
//   m minute, s second (and a fraction when one follows), f an optional
//   fraction, Z "Z" or +hh:mm, z +hhmm, A zone name;
// any other character stands for itself, a blank for one or more.
const char* const kRFC3339 = "Y-M-DTh:m:sZ";
const char* const kQuotedLayouts[] = {"\"Y-M-DTh:m:sfZ\"", "\"W, D-N-y h:m:s A\"", "\"w, D N Y h:m:s A\"",
                                      "\"w, D N Y h:m:s z\""};

const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                               "July",    "August",   "September", "October", "November", "December"};
const char* const kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool PrefixFold(std::string_view s, std::string_view word) {
  if (s.size() < word.size()) return false;
  for (size_t i = 0; i < word.size(); i++) {
    if (Lower(s[i]) != Lower(word[i])) return false;
  }
  return true;
}

// Serves one Parse call: the fields are not reset, and s_ is a view, so the text must outlive the
// parse.
class ZonedParser {
 public:
  explicit ZonedParser(std::string_view text) : s_(text) {}

  std::optional<corekit::Time> Parse(std::string_view layout) {
    for (size_t li = 0; li < layout.size(); li++) {
      if (!Field(layout[li], li + 1 < layout.size() ? layout[li + 1] : '\0')) return std::nullopt;
    }
    // Ranges wait until the fields are read because the day's limit needs month and year, which
    // follow the day in the quoted forms with names. The month is tested before DaysInMonth, so
    // that call only sees 1 to 12. Left-over text fails too.
    if (!s_.empty() || month_ < 1 || month_ > 12 || day_ < 1 || day_ > corekit::DaysInMonth(year_, month_) ||
        hour_ > 23 || minute_ > 59 || second_ > 59) {
      return std::nullopt;
    }
    // The fields are first taken as a UTC clock reading; subtracting the offset then gives the
    // instant. 03:04:05 at +08:00 loses 28800 seconds and becomes 19:04:05 UTC of the day before.
    const corekit::Time wall = corekit::Time::Date(year_, month_, day_, hour_, minute_, second_, nsec_, corekit::Zone::UTC());
    if (utc_) return wall;
    const corekit::Zone local = corekit::Zone::Local();
    if (!zone_name_.empty()) {
      std::string abbr;
      // An abbreviation carries no offset of its own, so the local zone is asked which one it uses
      // around this reading. With a local CST eight hours east, 11:04:05 CST becomes 03:04:05 UTC.
      const int32_t off = local.OffsetAt(wall.Unix(), &abbr);
      if (abbr == zone_name_) return wall.Add(-int64_t{off} * corekit::Second).Local();
      return wall.In(corekit::Zone::Fixed(zone_name_, offset_));
    }
    const corekit::Time t = wall.Add(-int64_t{offset_} * corekit::Second);
    // When the local zone has the same offset at that instant, the result gets the local zone
    // itself, not a nameless fixed one.
    if (local.OffsetAt(t.Unix()) == offset_) return t.Local();
    return t.In(corekit::Zone::Fixed("", offset_));
  }

 private:
  bool Field(char f, char next) {
    switch (f) {
      case 'Y': return Number(4, 4, &year_);
      case 'y':
        if (!Number(2, 2, &year_)) return false;
        // 69 to 99 become 1969 to 1999, and 00 to 68 become 2000 to 2068.
        year_ += year_ >= 69 ? 1900 : 2000;
        return true;
      case 'M': return Number(2, 2, &month_);
      case 'D': return Number(2, 2, &day_);
      case 'h': return Number(1, 2, &hour_);
      case 'm': return Number(2, 2, &minute_);
      case 's':
        if (!Number(2, 2, &second_)) return false;
        // A following f reads the fraction instead. If both did, "05.1.2" would pass, with the
        // second fraction replacing the first.
        return next == 'f' || Fraction();
      case 'f': return Fraction();
      case 'N': return Name(kMonths, 12, 3, &month_);
      // The weekday must be a known name but is then dropped; the date fields alone decide the
      // result.
      case 'W': return Name(kDays, 7, 0, nullptr);
      case 'w': return Name(kDays, 7, 3, nullptr);
      case 'Z': return IsoZone();
      case 'z': return NumericZone();
      case 'A': return ZoneName();
      case ' ':
        if (s_.empty() || s_[0] != ' ') return false;
        while (!s_.empty() && s_[0] == ' ') s_.remove_prefix(1);
        return true;
      default:
        if (s_.empty() || s_[0] != f) return false;
        s_.remove_prefix(1);
        return true;
    }
  }

  // Takes up to max digits and leaves the rest to the next field. No layout field asks for more
  // than 4, so v cannot overflow. On failure the text and out stay as they were.
  bool Number(size_t min, size_t max, int* out) {
    size_t n = 0;
    int v = 0;
    while (n < max && n < s_.size() && IsDigit(s_[n])) v = v * 10 + (s_[n++] - '0');
    if (n < min) return false;
    s_.remove_prefix(n);
    *out = v;
    return true;
  }

  // A point or comma and digits; absent is fine. Nine digits are kept.
  bool Fraction() {
    // A separator without a digit after it is left in place, so the next field or the final check
    // for left-over text refuses it.
    if (s_.size() < 2 || (s_[0] != '.' && s_[0] != ',') || !IsDigit(s_[1])) return true;
    size_t n = 1;
    int64_t scale = 100000000;
    nsec_ = 0;
    // ".25" gives 2 * 100000000 + 5 * 10000000 = 250000000. After nine digits scale is 0, so
    // further digits are consumed but add nothing.
    for (; n < s_.size() && IsDigit(s_[n]); n++, scale /= 10) nsec_ += (s_[n] - '0') * scale;
    s_.remove_prefix(n);
    return true;
  }

  // len 3 takes the three-letter abbreviation, 0 the full name.
  bool Name(const char* const* names, int count, size_t len, int* out) {
    // No name in either table begins another, at full or three-letter length, so the first match
    // is the only one.
    for (int i = 0; i < count; i++) {
      const std::string_view name = len ? std::string_view(names[i], len) : std::string_view(names[i]);
      if (PrefixFold(s_, name)) {
        s_.remove_prefix(name.size());
        if (out) *out = i + 1;
        return true;
      }
    }
    return false;
  }

  bool SignedOffset(bool colon) {
    const size_t need = colon ? 6 : 5;
    if (s_.size() < need || (s_[0] != '+' && s_[0] != '-') || (colon && s_[3] != ':')) return false;
    const std::string_view hh = s_.substr(1, 2), mm = s_.substr(colon ? 4 : 3, 2);
    for (char c : std::string(hh) + std::string(mm)) {
      if (!IsDigit(c)) return false;
    }
    // The sign is applied to the sum so that it covers the minutes too: -01:30 gives 3600 + 1800,
    // then -5400.
    offset_ = ((hh[0] - '0') * 10 + (hh[1] - '0')) * 3600 + ((mm[0] - '0') * 10 + (mm[1] - '0')) * 60;
    if (s_[0] == '-') offset_ = -offset_;
    s_.remove_prefix(need);
    return true;
  }

  bool IsoZone() {
    if (!s_.empty() && s_[0] == 'Z') {
      s_.remove_prefix(1);
      utc_ = true;
      return true;
    }
    return SignedOffset(true);
  }
  bool NumericZone() { return SignedOffset(false); }

  // Three to five upper-case letters, or GMT with a signed hour.
  bool ZoneName() {
    size_t n = 0;
    while (n < s_.size() && n < 5 && s_[n] >= 'A' && s_[n] <= 'Z') n++;
    if (n < 3) return false;
    // Digits are read from index 4 to 5, so the hour has one or two: "GMT+8" sets offset_ to 28800
    // and keeps the whole text as the name. A sign without a digit fails.
    if (s_.substr(0, 3) == "GMT" && s_.size() > 3 && (s_[3] == '+' || s_[3] == '-')) {
      n = 4;
      int h = 0;
      while (n < s_.size() && IsDigit(s_[n]) && n < 6) h = h * 10 + (s_[n++] - '0');
      if (n == 4) return false;
      offset_ = (s_[3] == '-' ? -h : h) * 3600;
    }
    zone_name_ = std::string(s_.substr(0, n));
    s_.remove_prefix(n);
    return true;
  }

  std::string_view s_;
  int year_ = 0, month_ = 1, day_ = 1, hour_ = 0, minute_ = 0, second_ = 0;
  int64_t nsec_ = 0;
  bool utc_ = false;
  // Seconds east of UTC; stays 0 for a zone name without a signed hour.
  int32_t offset_ = 0;
  std::string zone_name_;
};

std::optional<corekit::Time> ParseZoned(std::string_view text, const char* layout) {
  return ZonedParser(text).Parse(layout);
}

}  // namespace

std::optional<corekit::Time> ParseDateTimeText(std::string_view text) {
  for (const char* layout : kLocalLayouts) {
    if (auto t = corekit::ParseTime(layout, text, corekit::Zone::Local())) return t;
  }
  return std::nullopt;
}

std::optional<corekit::Time> ParseTimeText(std::string_view text) {
  // Must come before the local forms: both accept a text ending in Z, but here it means UTC, while
  // ParseDateTimeText takes it as a letter and reads local time.
  if (auto t = ParseZoned(text, kRFC3339)) return t;
  if (auto t = ParseDateTimeText(text)) return t;
  // The double quotes belong to these layouts, so the text itself must contain them.
  for (const char* layout : kQuotedLayouts) {
    if (auto t = ParseZoned(text, layout)) return t;
  }
  return std::nullopt;
}

}  // namespace qvsvalue
