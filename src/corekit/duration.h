// Durations from configuration texts. Thread-safe (no state).
#pragma once

#include <optional>
#include <string_view>

#include "corekit/time.h"

namespace corekit {

// The standard duration form alone: an optional sign, then numbers with
// optional fractions, each with a unit among ns, us, µs (micro sign or
// Greek mu), ms, s, m, h ("1h30m", "-1.5s", ".5s"), or "0". Nothing when
// the text is not of that form or passes the range of a Duration.
std::optional<Duration> ParseStandardDuration(std::string_view text);

// A standard duration text (optional sign, then numbers with optional
// fractions and the units ns, us, µs, ms, s, m, h: "1h30m", "-1.5s"; "0"
// alone), else a time of day chosen by the length: "hh:mi" (5 bytes),
// "hh:mi:ss" (8), "hhmi" or "h:mi" (4), "hh" (2), as the time since
// midnight. Anything else gives 0.
Duration ParseDuration(std::string_view text);

// A number (fraction allowed) and one unit, case as listed:
//   s S 秒 or none: seconds     ms MS 毫秒: milliseconds
//   m M 分 分钟: minutes        h H 时 小时: hours
// and, in any case, d day 天: days; w week 周: weeks; month 月 个月: 30 days;
// y year 年: 366 days. An unreadable number or unknown unit gives def.
Duration ParseDurationEx(std::string_view text, Duration def);

}  // namespace corekit
