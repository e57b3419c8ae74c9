/*
 * Fixed texts are FormatTime with constant layouts, and the "now" variants pass Now() to the same
 * functions, so both kinds look alike. Templates are filled by replacing each placeholder in turn.
 * Reading tries a list of layouts in order and returns the first that takes the whole text, or the
 * caller's default.
 */
#include "corekit/time_text.h"

#include <cstdio>
#include <optional>

#include "corekit/clock.h"
#include "corekit/time_layout.h"

namespace corekit {

namespace {

constexpr std::string_view kDateTime = "yyyy-mm-dd hh:mi:ss";
constexpr std::string_view kDateTimeID = "yymmddhhmiss";

// The search resumes behind the inserted text, so a replacement is not scanned again and the loop
// ends even if to contains from. from must not be empty, or it would match at every position.
void ReplaceAllIn(std::string& s, std::string_view from, std::string_view to) {
  for (size_t pos = s.find(from); pos != std::string::npos; pos = s.find(from, pos + to.size())) {
    s.replace(pos, from.size(), to);
  }
}

// width is a minimum: short values get leading zeros, longer ones are not cut.
std::string Digits(int v, int width) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*d", width, v);
  return buf;
}

}  // namespace

std::string NowString() { return DateTimeString(Now()); }
std::string NowIDString() { return DateTimeIDString(Now()); }
std::string DateTimeString(const Time& t) { return FormatTime(t, kDateTime); }
std::string DateTimeString2(const Time& t) { return t.IsZero() ? "" : DateTimeString(t); }
std::string DateTimeIDString(const Time& t) { return FormatTime(t, kDateTimeID); }
std::string DayOfYear(const Time& t) { return Digits(t.YearDay(), 3); }
// Hours 0 to 23 map to "a" to "x", so the letter cannot leave the alphabet.
std::string ToHourChr(const Time& t) { return std::string(1, static_cast<char>('a' + t.Hour())); }
std::string ToHourChrUpcase(const Time& t) {
  return std::string(1, static_cast<char>('A' + t.Hour()));
}

std::string ParseTimeFmt(std::string_view tmpl, const Time& t) {
  // Read once, so all placeholders describe the same moment and zone. The quarter comes from
  // integer division: minute 44 gives 44 / 15 = 2, times 15 is "30".
  const CivilFields f = t.Fields();
  const struct {
    std::string_view first, second;
    std::string value;
  } kPlaceholders[] = {
      {"$yyyy$", "#yyyy#", Digits(f.year, 4)},
      {"$yy$", "#yy#", Digits(f.year % 100, 2)},
      {"$mm$", "#mm#", Digits(f.month, 2)},
      {"$dd$", "#dd#", Digits(f.day, 2)},
      {"$hh$", "#hh#", Digits(f.hour, 2)},
      {"$mi$", "#mi#", Digits(f.minute, 2)},
      {"#ss#", "$ss$", Digits(f.second, 2)},
      {"$doy$", "#doy#", Digits(f.yearday, 3)},
      {"$hc$", "#hc#", std::string(1, static_cast<char>('a' + f.hour))},
      {"$HC$", "#HC#", std::string(1, static_cast<char>('A' + f.hour))},
      {"#qu#", "$qu$", Digits(f.minute / 15 * 15, 2)},
      {"#timeid#", "$timeid$", Digits(f.hour, 2) + Digits(f.minute, 2) + Digits(f.second, 2)},
  };
  std::string out(tmpl);
  // Each entry replaces both of its forms throughout the text before the next one starts. No value
  // contains "$" or "#", so a filled-in value brings no new sign for later passes.
  for (const auto& p : kPlaceholders) {
    ReplaceAllIn(out, p.first, p.value);
    ReplaceAllIn(out, p.second, p.value);
  }
  return out;
}

Time TryStrToTime(std::string_view text, const Zone& zone, const Time& def) {
  static constexpr std::string_view kExact19[] = {
      "yyyy-mm-dd hh:mi:ss", "yyyy/mm/dd hh:mi:ss", "yyyy-mm-dd/hh:mi:ss", "yyyy mm dd hh mi ss"};
  static constexpr std::string_view kAny[] = {
      "yyyy-mm-dd hh:mi:ss.fff", "yyyy-mm-ddThh:mi:ssZ", "yyyymmddhhmiss", "yyyy/mm/dd",
      "yyyy-mm-dd",              "yyyymmdd",             "hh:mi:ss",       "hh:mi"};
  if (text.empty()) return def;
  // Only 19-byte texts see these layouts, so "2024/03/05 07:08:09.5" is not read, although the
  // layout alone would take its fraction. A 19-byte text that fits none of them still goes on to
  // the second list.
  if (text.size() == 19) {
    for (std::string_view layout : kExact19) {
      if (auto t = ParseTime(layout, text, zone)) return *t;
    }
  }
  // The first layout here also takes texts without a fraction, such as "2024-03-05 7:08:09", whose
  // one-digit hour makes it 18 bytes long.
  for (std::string_view layout : kAny) {
    if (auto t = ParseTime(layout, text, zone)) return *t;
  }
  return def;
}

}  // namespace corekit
