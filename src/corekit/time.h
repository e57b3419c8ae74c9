// Points in time and durations.
//
// A Time is Unix seconds plus nanoseconds with a zone (UTC, the machine's
// local zone, or a fixed offset with a name); it spans years 0 to 9999 and
// beyond, the zero value being 0001-01-01 00:00:00 UTC. Local time follows
// the process's TZ rules through localtime_r: tests that change TZ call
// tzset() afterwards. A Duration is a signed count of nanoseconds.
// Times and zones are plain values, safe to copy and read from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace corekit {

using Duration = int64_t;

inline constexpr Duration Nanosecond = 1;
inline constexpr Duration Microsecond = 1000 * Nanosecond;
inline constexpr Duration Millisecond = 1000 * Microsecond;
inline constexpr Duration Second = 1000 * Millisecond;
inline constexpr Duration Minute = 60 * Second;
inline constexpr Duration Hour = 60 * Minute;

class Zone {
 public:
  constexpr Zone() = default;  // UTC
  static constexpr Zone UTC() { return Zone(); }
  static constexpr Zone Local() { return Zone(Kind::kLocal); }
  // A fixed offset east of UTC in seconds; the name (an abbreviation such
  // as "CST") is kept up to 13 bytes.
  static Zone Fixed(std::string_view name, int32_t offset_seconds);

  bool IsUTC() const { return kind_ == Kind::kUTC; }
  bool IsLocal() const { return kind_ == Kind::kLocal; }
  // "UTC", "Local" or the fixed zone's name.
  std::string String() const;

  // Offset east of UTC at the instant, and the zone's abbreviation there.
  int32_t OffsetAt(int64_t unix_seconds, std::string* abbreviation = nullptr) const;
  // The Unix seconds of a wall-clock reading (seconds since 1970 as if it
  // were UTC) in this zone; a reading in a gap or overlap of local time is
  // taken with one of the two offsets around it.
  int64_t WallToUnix(int64_t wall_seconds) const;

  friend bool operator==(const Zone&, const Zone&) = default;

 private:
  enum class Kind : uint8_t { kUTC, kLocal, kFixed };
  constexpr explicit Zone(Kind kind) : kind_(kind) {}

  Kind kind_ = Kind::kUTC;
  uint8_t name_len_ = 0;
  char name_[13] = {};
  int32_t offset_ = 0;
};

// Calendar reading of a time in its zone. month 1-12, weekday 0 = Sunday,
// yearday 1-366, offset in seconds east of UTC.
struct CivilFields {
  int year = 1, month = 1, day = 1;
  int hour = 0, minute = 0, second = 0;
  int32_t nanosecond = 0;
  int weekday = 1, yearday = 1;
  int32_t offset = 0;
};

class Time {
 public:
  constexpr Time() = default;  // the zero time, UTC

  // The time of that wall-clock reading in the zone. Out-of-range fields
  // carry over (month 13 is January of the next year, day 0 the last day of
  // the month before).
  static Time Date(int year, int month, int day, int hour, int minute, int second,
                   int64_t nanosecond, const Zone& zone);
  // Instants since 1970-01-01 00:00:00 UTC, in the local zone.
  static Time FromUnix(int64_t seconds, int64_t nanoseconds = 0);
  static Time FromUnixMilli(int64_t milliseconds);
  static Time FromUnixNano(int64_t nanoseconds);

  int64_t Unix() const { return sec_; }
  int64_t UnixMilli() const;
  int64_t UnixMicro() const;
  int64_t UnixNano() const;  // wraps beyond about +-292 years from 1970

  bool IsZero() const;

  Time Add(Duration d) const;
  // Out-of-range differences are held at the largest or smallest duration.
  Duration Sub(const Time& u) const;
  Time AddDate(int years, int months, int days) const;

  // Comparisons of instants, whatever the zones.
  bool Before(const Time& u) const { return Compare(u) < 0; }
  bool After(const Time& u) const { return Compare(u) > 0; }
  bool Equal(const Time& u) const { return Compare(u) == 0; }
  int Compare(const Time& u) const;
  // Same seconds, nanoseconds and zone.
  friend bool operator==(const Time&, const Time&) = default;

  // The same instant in another zone.
  Time In(const Zone& zone) const;
  Time Local() const { return In(Zone::Local()); }
  Time UTC() const { return In(Zone::UTC()); }
  const Zone& Location() const { return zone_; }
  int32_t Offset() const;
  std::string ZoneName() const;  // abbreviation, e.g. "CST", "UTC"

  CivilFields Fields() const;
  int Year() const { return Fields().year; }
  int Month() const { return Fields().month; }
  int Day() const { return Fields().day; }
  int Hour() const { return Fields().hour; }
  int Minute() const { return Fields().minute; }
  int Second() const { return Fields().second; }
  int32_t Nanosecond() const { return nsec_; }
  int Weekday() const { return Fields().weekday; }
  int YearDay() const { return Fields().yearday; }

  // Rounded down / to the nearest multiple of d counted from the zero
  // time; d <= 0 leaves the time unchanged.
  Time Truncate(Duration d) const;
  Time Round(Duration d) const;

  // "2006-01-02 15:04:05.999999999 -0700 MST": fraction without trailing
  // zeros, offset, zone abbreviation.
  std::string String() const;

 private:
  constexpr Time(int64_t sec, int32_t nsec, Zone zone) : sec_(sec), nsec_(nsec), zone_(zone) {}
  friend struct TimeValues;

  int64_t sec_ = -62135596800;  // Unix seconds of 0001-01-01 00:00:00 UTC
  int32_t nsec_ = 0;            // 0 .. 999999999
  Zone zone_;
};

// Gregorian calendar: divisible by 4 and (not by 100 or by 400).
bool IsLeapYear(int year);
// 28 to 31; 0 for a month outside 1-12.
int DaysInMonth(int year, int month);

// Process-wide time values; never changed.
extern const Time ZeroTime;       // 0001-01-01 00:00:00 UTC
extern const Time LocalZeroTime;  // the same instant in the local zone
extern const Time ClockOrigin;    // 0000-01-01 00:00:00 UTC: a clock reading alone lies on this date
extern const Time UnixZeroTime;   // 1970-01-01 00:00:00 UTC in the local zone
extern const Duration ZeroDuration;

// Makes Time print through %v / %s (as String()). Package set-up.
void RegisterTimePrinter();

}  // namespace corekit
