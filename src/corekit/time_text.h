// Fixed time texts for logs, status pages, identifiers and file names, and
// the reader of time texts in the common layouts. Every text is written in
// the zone of the time given; "now" is the local time of Now() (clock.h).
// Thread-safe (no state).
#pragma once

#include <string>
#include <string_view>

#include "corekit/time.h"

namespace corekit {

std::string NowString();                          // yyyy-mm-dd hh:mi:ss
std::string NowIDString();                        // yymmddhhmiss
std::string DateTimeString(const Time& t);        // yyyy-mm-dd hh:mi:ss
std::string DateTimeString2(const Time& t);       // the same; "" for a zero time
std::string DateTimeIDString(const Time& t);      // yymmddhhmiss
std::string DayOfYear(const Time& t);             // "001" to "366"
std::string ToHourChr(const Time& t);             // "a" for 00 to "x" for 23
std::string ToHourChrUpcase(const Time& t);       // "A" to "X"

// Fills the placeholders of a file-name template, each written between
// "$" or between "#": yyyy, yy, mm, dd, hh, mi, ss, doy (DayOfYear),
// hc (ToHourChr), HC (ToHourChrUpcase), qu (the minute cut down to a
// quarter, "00" to "45"), timeid (hhmiss). Other texts stay.
std::string ParseTimeFmt(std::string_view tmpl, const Time& t);

// The text read in the zone with the first of these layouts (time_layout.h)
// that takes it whole, the first four only for texts of exactly 19 bytes:
//   yyyy-mm-dd hh:mi:ss, yyyy/mm/dd hh:mi:ss, yyyy-mm-dd/hh:mi:ss,
//   yyyy mm dd hh mi ss, yyyy-mm-dd hh:mi:ss.fff, yyyy-mm-ddThh:mi:ssZ
//   (a literal Z: the zone given still applies), yyyymmddhhmiss,
//   yyyy/mm/dd, yyyy-mm-dd, yyyymmdd, hh:mi:ss, hh:mi (on 0000-01-01).
// Empty text or no match: def.
Time TryStrToTime(std::string_view text, const Zone& zone, const Time& def);

}  // namespace corekit
