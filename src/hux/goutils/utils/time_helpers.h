// The toolkit's time texts and time arithmetic. Texts are written in the
// zone of the time given; the functions that read the clock use Now() in
// local time (corekit/clock.h, replaceable in tests). Where the core library
// does the same, these names are the core functions themselves.
// Thread-safe (no state).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "corekit/clock.h"
#include "corekit/text_convert.h"
#include "corekit/time.h"
#include "corekit/time_layout.h"
#include "corekit/time_text.h"

namespace utils {

// Process-wide time values (corekit/time.h): the zero time (year 1, no
// zone) and its local twin, the clock origin 0000-01-01 UTC, 1970-01-01 UTC
// in the local zone, and the zero duration.
using corekit::ClockOrigin;
using corekit::LocalZeroTime;
using corekit::UnixZeroTime;
using corekit::ZeroDuration;
using corekit::ZeroTime;

inline constexpr int64_t SecondsOfDay = 86400;
inline constexpr int64_t SecondsOfHour = 3600;

using corekit::Now;

// YYYY-MM-DD hh:mi:ss, YYMMDDhhmiss, the day of the year "001"-"366",
// the hour letter "a"-"x" / "A"-"X", file-name templates and the time
// readers (corekit/time_text.h, corekit/time_layout.h).
using corekit::DateTimeIDString;
using corekit::DateTimeString;
using corekit::DateTimeString2;
using corekit::DayOfYear;
using corekit::NowIDString;
using corekit::NowString;
using corekit::ParseTimeFmt;
using corekit::StrToTimeDef;
using corekit::ToHourChr;
using corekit::ToHourChrUpcase;
using corekit::TryStrToTime;

// Empty text: def; true exactly for "true", "TRUE", "1", "YES", "yes", "是".
using corekit::TryStrToBool;

std::string NowStringEx();                                   // YYYY-MM-DD hh:mi:ss.fff
std::string DateString(const corekit::Time& t);              // YYYY-MM-DD
std::string DateTimeString3(const corekit::Time& t);         // YYYY-MM-DD hh:mi:ss.fff; "" when zero
std::string DateTimeStringForShortShow(const corekit::Time& t);  // MMDD hh:mi:ss; "" when zero

// TryStrToTime with the zero time as default.
corekit::Time TryStrToTimeDefZero(std::string_view text, const corekit::Zone& zone);

// The same calendar day at 00:00:00 and at 23:59:59, in the time's zone.
corekit::Time StartOfADay(const corekit::Time& t);
corekit::Time EndOfADay(const corekit::Time& t);

// True for a zero time and for every time at or before 1970-01-01 UTC
// (whole seconds).
bool TimeIsUnixZero(const corekit::Time& t);

// The instant t in a zone taken from the reference r: local for ZeroTime
// itself, UTC for another zero time, r's zone when r lies after 1970, local
// for UnixZeroTime itself, else UTC.
corekit::Time LocationCopy(const corekit::Time& t, const corekit::Time& r);

// The start of the interval slot n slots after the one holding t, slots
// counted in whole seconds of the interval from 1970-01-01 UTC; the result
// carries t's zone (through LocationCopy). Intervals under a second align
// to whole seconds.
corekit::Time FixintervalOffsetTime(const corekit::Time& t, corekit::Duration interval, int64_t n);

using corekit::IsLeapYear;
// 28 to 31; 0 for a month outside 1-12.
inline int GetMonthDayN(int year, int month) { return corekit::DaysInMonth(year, month); }
// (year, month + 1), or (year + 1, 1) after December.
std::pair<int, int> NextMonthYM(int year, int month);

}  // namespace utils
