// Cron-like expressions with a seconds field first: second, minute, hour,
// day of month, month, day of week, year. Second, minute, hour and day of
// month constrain the next time; the month, day-of-week and year fields
// are kept as text only. A "*" that is not trailing stands for the value
// of the reference time (parse time), not for every value.
// Plain values: parse on one thread, then read from any.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corekit/error.h"
#include "corekit/time.h"

namespace utils {

// One of the first three fields.
struct CronExpItem {
  enum class Form { kAny, kValue, kList, kStep, kRange };

  int64_t Min = 0, Max = 0;          // range
  int64_t Start = 0, Interval = 0;   // step
  std::vector<int64_t> Vals;         // list, ascending
  int64_t Val = -1;                  // single value; -1 matches every value
  int64_t CycleMin = 0, CycleMax = 0;
  corekit::Duration UnitDuration = 0;
  Form form = Form::kAny;  // the rule NextVal follows

  // The time moved forward by whole units to the next allowed value, v
  // being the unit's current value in t.
  corekit::Time NextVal(const corekit::Time& t, int64_t v) const;
};

// A decimal whole number whose first byte is a digit, after trimming
// blanks, tabs, CR and LF; none otherwise.
std::optional<int64_t> CronExpGetIntVal(std::string_view text);

// Parses one numeric field into item (reset first). Errors:
// "exp parse boundary err[%s]", "exp parse boundary(%d..%d) err[%s]",
// "exp parse elem err[%s]", "exp parse start/interval err[%s]",
// "exp parse val err[%s]".
corekit::Error ParseExpItem(CronExpItem& item, std::string_view field, int64_t cycleMin, int64_t cycleMax,
                            corekit::Duration unit);

class CronExp {
 public:
  // ParseTextEx with now + 1 s as the reference.
  corekit::Error ParseText(std::string_view text);
  // The first error ends parsing; fields parsed before keep their state.
  corekit::Error ParseTextEx(std::string_view text, const corekit::Time& reference);
  // The next matching time at or after t (whole seconds; the zero time
  // means now + 1 s), in t's zone.
  corekit::Time GetNextTime(const corekit::Time& t) const;

  CronExpItem seconds, minutes, hours;
  std::string dayofmonth, month, dayofweek, year;
  std::string text;

 private:
  corekit::Time nextDay(const corekit::Time& t) const;
};

}  // namespace utils
