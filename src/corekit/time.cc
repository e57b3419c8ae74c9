/*
 * Implements a point in time as seconds and nanoseconds since 1970 plus a zone that matters for
 * reading and showing wall clocks. The factory functions carry surplus nanoseconds into the
 * seconds, and the arithmetic relies on nsec_ staying in 0..999999999. Date goes from calendar
 * fields through DaysFromCivil and Zone::WallToUnix to an instant; Fields and String go back
 * through Zone::OffsetAt and CivilAt. The system library is asked for the local zone's offset,
 * while the calendar is computed here.
 */
#include "corekit/time.h"

#include <time.h>

#include <algorithm>
#include <any>
#include <cstdio>
#include <cstring>
#include <limits>
#include <typeindex>

#include "corekit/format.h"

namespace corekit {

namespace {

constexpr int64_t kSecondsPerDay = 86400;
constexpr int64_t kNanosPerSecond = 1000000000;

__extension__ typedef __int128 Int128;

// Rounds towards negative infinity where / rounds towards zero, so instants before 1970 fall into
// the right day: FloorDiv(-1, 86400) is -1 and FloorMod gives 86399.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
int64_t FloorMod(int64_t a, int64_t b) { return a - FloorDiv(a, b) * b; }

// Days since 1970-01-01 of a proleptic Gregorian date (any year).
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  // The year is counted from March, which puts the leap day at its end. 1970-01-01 becomes year
  // 1969 with era 4, yoe 369, doy 306 and doe 135080; 4 * 146097 + 135080 - 719468 is 0.
  y -= m <= 2;
  const int64_t era = FloorDiv(y, 400);
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int64_t* y, int* m, int* d) {
  z += 719468;
  const int64_t era = FloorDiv(z, 146097);
  const int64_t doe = z - era * 146097;
  // Takes the leap days out before dividing by 365. On the last day of an era, doe 146096, this
  // leaves 145999 and yoe 399, where a plain division would give 400.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  *d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  *m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  *y = yoe + era * 400 + (*m <= 2);
}

// Seconds of 0001-01-01 and 0000-01-01 (UTC) since 1970.
constexpr int64_t kZeroUnix = -62135596800;
// Year 0 is divisible by 400, hence a leap year of 366 days.
constexpr int64_t kYearZeroUnix = kZeroUnix - 366 * kSecondsPerDay;

void AppendDigits(std::string& out, int64_t v, int width) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%0*lld", width, static_cast<long long>(v));
  out += buf;
}

CivilFields CivilAt(int64_t sec, int32_t nsec, int32_t offset) {
  CivilFields f;
  f.offset = offset;
  const int64_t wall = sec + offset;
  const int64_t days = FloorDiv(wall, kSecondsPerDay);
  const int64_t secs = wall - days * kSecondsPerDay;
  int64_t year;
  CivilFromDays(days, &year, &f.month, &f.day);
  f.year = static_cast<int>(year);
  f.hour = static_cast<int>(secs / 3600);
  f.minute = static_cast<int>(secs / 60 % 60);
  f.second = static_cast<int>(secs % 60);
  f.nanosecond = nsec;
  f.weekday = static_cast<int>(FloorMod(days + 4, 7));  // 1970-01-01 was a Thursday
  f.yearday = static_cast<int>(days - DaysFromCivil(year, 1, 1) + 1);
  return f;
}

// The remainder of the time since the zero time divided by d (0 <= r < d).
Duration RemainderSinceZero(int64_t sec, int32_t nsec, Duration d) {
  const Int128 total = (Int128(sec) - kZeroUnix) * kNanosPerSecond + nsec;
  Int128 r = total % d;
  // The remainder takes the sign of total, which is negative before the zero time. Callers pass d
  // > 0.
  if (r < 0) r += d;
  return static_cast<Duration>(r);
}

}  // namespace

struct TimeValues {
  static constexpr Time Make(int64_t sec, Zone zone) { return Time(sec, 0, zone); }
};

// constinit rules out initialization at run time, so static initializers elsewhere can read these
// values in any order.
constinit const Time ZeroTime{};
constinit const Time LocalZeroTime = TimeValues::Make(kZeroUnix, Zone::Local());
constinit const Time ClockOrigin = TimeValues::Make(kYearZeroUnix, Zone::UTC());
constinit const Time UnixZeroTime = TimeValues::Make(0, Zone::Local());
constinit const Duration ZeroDuration = 0;

bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// ---- Zone ----

Zone Zone::Fixed(std::string_view name, int32_t offset_seconds) {
  Zone z(Kind::kFixed);
  z.name_len_ = static_cast<uint8_t>(std::min(name.size(), sizeof z.name_));
  std::memcpy(z.name_, name.data(), z.name_len_);
  z.offset_ = offset_seconds;
  return z;
}

std::string Zone::String() const {
  switch (kind_) {
    case Kind::kUTC: return "UTC";
    case Kind::kLocal: return "Local";
    case Kind::kFixed: break;
  }
  return std::string(name_, name_len_);
}

int32_t Zone::OffsetAt(int64_t unix_seconds, std::string* abbreviation) const {
  switch (kind_) {
    case Kind::kUTC:
      if (abbreviation) *abbreviation = "UTC";
      return 0;
    case Kind::kFixed:
      if (abbreviation) abbreviation->assign(name_, name_len_);
      return offset_;
    case Kind::kLocal: break;
  }
  const time_t t = static_cast<time_t>(unix_seconds);
  struct tm tm;
  if (localtime_r(&t, &tm) == nullptr) {
    if (abbreviation) *abbreviation = "UTC";
    return 0;
  }
  if (abbreviation) *abbreviation = tm.tm_zone ? tm.tm_zone : "";
  return static_cast<int32_t>(tm.tm_gmtoff);
}

int64_t Zone::WallToUnix(int64_t wall_seconds) const {
  if (kind_ != Kind::kLocal) return wall_seconds - OffsetAt(0);
  // The offset at the reading taken as UTC is right unless a change of
  // offset lies between the two instants; then the second lookup is.
  const int32_t first = OffsetAt(wall_seconds);
  // Take an offset that goes from 3600 to 7200 at instant 100000 and a wall reading of 101800:
  // first is 7200, utc 94600, second 3600, and the result 98200.
  const int64_t utc = wall_seconds - first;
  const int32_t second = OffsetAt(utc);
  return second == first ? utc : wall_seconds - second;
}

// ---- Time ----

Time Time::Date(int year, int month, int day, int hour, int minute, int second,
                int64_t nanosecond, const Zone& zone) {
  int64_t y = year;
  // Months outside 1..12 move the year: 14 becomes February of the next year, 0 December of the
  // one before.
  int64_t m = month - 1;
  y += FloorDiv(m, 12);
  m = FloorMod(m, 12) + 1;
  int64_t sec = second + FloorDiv(nanosecond, kNanosPerSecond);
  const int64_t nsec = FloorMod(nanosecond, kNanosPerSecond);
  // Days are added to the first of the month, so a day past its end runs on into the next, and day
  // 0 is the last of the one before.
  const int64_t wall = (DaysFromCivil(y, m, 1) + day - 1) * kSecondsPerDay +
                       int64_t{hour} * 3600 + int64_t{minute} * 60 + sec;
  return Time(zone.WallToUnix(wall), static_cast<int32_t>(nsec), zone);
}

Time Time::FromUnix(int64_t seconds, int64_t nanoseconds) {
  seconds += FloorDiv(nanoseconds, kNanosPerSecond);
  return Time(seconds, static_cast<int32_t>(FloorMod(nanoseconds, kNanosPerSecond)),
              Zone::Local());
}

Time Time::FromUnixMilli(int64_t milliseconds) {
  return FromUnix(FloorDiv(milliseconds, 1000), FloorMod(milliseconds, 1000) * Millisecond);
}

Time Time::FromUnixNano(int64_t nanoseconds) { return FromUnix(0, nanoseconds); }

int64_t Time::UnixMilli() const { return sec_ * 1000 + nsec_ / 1000000; }
int64_t Time::UnixMicro() const { return sec_ * 1000000 + nsec_ / 1000; }
int64_t Time::UnixNano() const {
  // Wraps (rather than overflowing) beyond about 292 years from 1970.
  return static_cast<int64_t>(static_cast<uint64_t>(sec_) * kNanosPerSecond +
                              static_cast<uint64_t>(nsec_));
}

// The zone is left out, so LocalZeroTime is zero as well.
bool Time::IsZero() const { return sec_ == kZeroUnix && nsec_ == 0; }

Time Time::Add(Duration d) const {
  // Both / and % round towards zero, so the sum lies between -1 s and 2 s and one carry is enough:
  // 0.2 s plus -1.5 s gives second -1 with -0.3 s, then -2 with 0.7 s.
  int64_t sec = sec_ + d / kNanosPerSecond;
  int64_t nsec = nsec_ + d % kNanosPerSecond;
  if (nsec >= kNanosPerSecond) {
    ++sec;
    nsec -= kNanosPerSecond;
  } else if (nsec < 0) {
    --sec;
    nsec += kNanosPerSecond;
  }
  return Time(sec, static_cast<int32_t>(nsec), zone_);
}

Duration Time::Sub(const Time& u) const {
  // 128 bits hold any difference, so the result can be clamped to the range of Duration instead of
  // overflowing.
  const Int128 d = (Int128(sec_) - u.sec_) * kNanosPerSecond + (nsec_ - u.nsec_);
  if (d > std::numeric_limits<Duration>::max()) return std::numeric_limits<Duration>::max();
  if (d < std::numeric_limits<Duration>::min()) return std::numeric_limits<Duration>::min();
  return static_cast<Duration>(d);
}

Time Time::AddDate(int years, int months, int days) const {
  const CivilFields f = Fields();
  // Date normalizes the sums, so 31 January 2023 plus one month is 3 March, and the offset is
  // looked up anew for the new date.
  return Date(f.year + years, f.month + months, f.day + days, f.hour, f.minute, f.second, nsec_,
              zone_);
}

int Time::Compare(const Time& u) const {
  if (sec_ != u.sec_) return sec_ < u.sec_ ? -1 : 1;
  if (nsec_ != u.nsec_) return nsec_ < u.nsec_ ? -1 : 1;
  return 0;
}

Time Time::In(const Zone& zone) const { return Time(sec_, nsec_, zone); }

int32_t Time::Offset() const { return zone_.OffsetAt(sec_); }

std::string Time::ZoneName() const {
  std::string name;
  zone_.OffsetAt(sec_, &name);
  return name;
}

CivilFields Time::Fields() const { return CivilAt(sec_, nsec_, zone_.OffsetAt(sec_)); }

Time Time::Truncate(Duration d) const {
  if (d <= 0) return *this;
  // Multiples count from 0001-01-01 UTC, so a d of 24 hours cuts to midnight in UTC, not in the
  // time's own zone.
  return Add(-RemainderSinceZero(sec_, nsec_, d));
}

Time Time::Round(Duration d) const {
  if (d <= 0) return *this;
  const Duration r = RemainderSinceZero(sec_, nsec_, d);
  // Halves go up, and comparing with d - r avoids doubling r, which could overflow.
  if (r < d - r) return Add(-r);
  return Add(d - r);
}

std::string Time::String() const {
  std::string abbr;
  const CivilFields f = CivilAt(sec_, nsec_, zone_.OffsetAt(sec_, &abbr));
  std::string out;
  out.reserve(48);
  AppendDigits(out, f.year, 4);
  out += '-';
  AppendDigits(out, f.month, 2);
  out += '-';
  AppendDigits(out, f.day, 2);
  out += ' ';
  AppendDigits(out, f.hour, 2);
  out += ':';
  AppendDigits(out, f.minute, 2);
  out += ':';
  AppendDigits(out, f.second, 2);
  if (nsec_ != 0) {
    std::string frac;
    AppendDigits(frac, nsec_, 9);
    // nsec_ is not 0 here, so a digit remains: 500000000 is shown as .5.
    frac.erase(frac.find_last_not_of('0') + 1);
    out += '.';
    out += frac;
  }
  // Seconds of the offset are dropped; -1800 becomes -0030.
  const int32_t minutes = (f.offset < 0 ? -f.offset : f.offset) / 60;
  std::string offset(1, f.offset < 0 ? '-' : '+');
  AppendDigits(offset, minutes / 60, 2);
  AppendDigits(offset, minutes % 60, 2);
  out += ' ';
  out += offset;
  out += ' ';
  // A zone without a name is shown by its offset.
  out += abbr.empty() ? offset : abbr;
  return out;
}

void RegisterTimePrinter() {
  // The type index has to match the cast in the lambda, which throws std::bad_any_cast when the
  // value holds another type.
  RegisterValuePrinter(std::type_index(typeid(Time)), "time.Time",
                       [](const std::any& v) { return std::any_cast<const Time&>(v).String(); });
}

}  // namespace corekit
