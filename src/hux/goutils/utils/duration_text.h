// Durations from and to the texts of configuration and status pages.
// Thread-safe (no state).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "corekit/duration.h"
#include "corekit/time.h"

namespace utils {

// "1h30m", "-1.5s", or a time of day "08:30", "0830", "9:30", "08" as the
// time since midnight; 0 when nothing fits (corekit/duration.h).
using corekit::ParseDuration;

// A whole number and a Chinese unit found anywhere in the unit part, tested
// in this order: 月 31 days, 年 366 days, 天, 时, 分, 秒. A number that is not
// a whole decimal counts as 1 ("天" alone is one day); no known unit gives 0.
corekit::Duration ParseDuraStr(std::string_view text);

// Hours, minutes and seconds without the fraction of a second for 1 s and
// more ("1m30s", "27h46m40s", "1h0m0s", "-1s"); below a second in ms, µs or
// ns with the fraction ("1.5ms", "12µs", "999ns"); "0s" for 0.
std::string DurationStr(corekit::Duration d);

// Days, hours, minutes and seconds as " %d天", " %d时", " %d分", " %d秒" for
// the parts that are positive, trimmed ("1天 1时 1分 1秒"); "0秒" for 0 and
// "" for negative counts.
std::string HumanTimeStr(int64_t seconds);
// HumanTimeStr of the duration's whole seconds (cut toward zero).
std::string HumanDuration(corekit::Duration d);

}  // namespace utils
