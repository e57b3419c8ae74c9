// Writing and reading times by layout. A layout is a text with the fields
//   yyyy  four-digit year          yy  two-digit year
//   mm    two-digit month          dd  two-digit day
//   hh    hour 00-23               mi  two-digit minute
//   ss    two-digit second
//   .fff  a point and the fraction of the second (",fff" with a comma)
// every other character standing for itself ("yyyy-mm-dd hh:mi:ss").
// Thread-safe (no state).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "corekit/time.h"

namespace corekit {

// The time in its own zone by the layout. ".fff" writes the milliseconds
// without trailing zeros, and nothing at all when they are zero.
std::string FormatTime(const Time& t, std::string_view layout);

// Reads the whole text with the layout, in the zone: the year takes four
// digits, yy means 1969-1999 for 69-99 and 2000-2068 for 00-68; month,
// day, minute and second take two digits, the hour one or two; a "." or ","
// with digits right after the seconds is their fraction even when the
// layout shows none, and ".fff" is an optional fraction of any length;
// a blank matches one or more blanks. Fields must be in range (the day
// within its month). A missing date is 0000-01-01.
std::optional<Time> ParseTime(std::string_view layout, std::string_view text, const Zone& zone);

// ParseTime, or def when the text is empty or does not match.
Time StrToTimeDef(std::string_view text, std::string_view layout, const Zone& zone,
                  const Time& def);

}  // namespace corekit
