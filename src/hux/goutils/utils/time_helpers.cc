#include "hux/goutils/utils/time_helpers.h"

namespace utils {

using corekit::Time;

std::string NowStringEx() { return corekit::FormatTime(Now(), "yyyy-mm-dd hh:mi:ss.fff"); }

std::string DateString(const Time& t) { return corekit::FormatTime(t, "yyyy-mm-dd"); }

std::string DateTimeString3(const Time& t) {
  return t.IsZero() ? "" : corekit::FormatTime(t, "yyyy-mm-dd hh:mi:ss.fff");
}

std::string DateTimeStringForShortShow(const Time& t) {
  return t.IsZero() ? "" : corekit::FormatTime(t, "mmdd hh:mi:ss");
}

Time TryStrToTimeDefZero(std::string_view text, const corekit::Zone& zone) {
  return TryStrToTime(text, zone, ZeroTime);
}

Time StartOfADay(const Time& t) {
  const corekit::CivilFields f = t.Fields();
  return Time::Date(f.year, f.month, f.day, 0, 0, 0, 0, t.Location());
}

Time EndOfADay(const Time& t) {
  const corekit::CivilFields f = t.Fields();
  return Time::Date(f.year, f.month, f.day, 23, 59, 59, 0, t.Location());
}

bool TimeIsUnixZero(const Time& t) { return t.IsZero() || t.Unix() <= 0; }

Time LocationCopy(const Time& t, const Time& r) {
  if (r == ZeroTime) return t.Local();
  if (r.IsZero()) return t.UTC();
  if (!TimeIsUnixZero(r)) return t.In(r.Location());
  if (r == UnixZeroTime) return t.Local();
  return t.UTC();
}

Time FixintervalOffsetTime(const Time& t, corekit::Duration interval, int64_t n) {
  int64_t k = interval / corekit::Second;
  if (k <= 0) k = 1;
  const int64_t u = t.Unix();
  return LocationCopy(Time::FromUnix((u / k + n) * k), t);
}

std::pair<int, int> NextMonthYM(int year, int month) {
  if (month + 1 > 12) return {year + 1, 1};
  return {year, month + 1};
}

}  // namespace utils
