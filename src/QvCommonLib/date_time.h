// Day-count time and the JSON date text.
//
// A TDateTime counts days since 1899-12-30 00:00 local time, the time of
// day as the fraction (0.5 is noon). The epoch is fixed on first use from
// the local zone then in force. Differences are held in 64-bit
// nanoseconds, so day counts are bounded at 106751 days either side.
// Thread-safe (no state beyond the epoch).
#pragma once

#include <string_view>
#include <utility>

#include "corekit/error.h"
#include "corekit/time.h"

namespace QvCommonLib {

struct TDateTime {
  double v = 0;

  constexpr TDateTime(double d = 0) : v(d) {}  // NOLINT: a day count is a number
  constexpr operator double() const { return v; }

  // The instant in local time, to the millisecond.
  corekit::Time ToTime() const;
  // Stores the day count of t (a zero t is not special here).
  void WrapTime2Self(const corekit::Time& t);
};

// 0 for the zero time.
TDateTime Time2DelphiTime(const corekit::Time& t);

// The one error of texts without the date form.
const corekit::Error& ErrInvalidJsonDateTime();

// "/Date(" count ")/" or "Date(" count ")": more than ten digits count
// milliseconds, up to ten seconds; a "+hhmm" or "-hhmm" after the count is
// checked but does not move the instant. Returns the instant in local
// time, whole seconds.
std::pair<corekit::Time, corekit::Error> ParserJsonTime(std::string_view text);

}  // namespace QvCommonLib
