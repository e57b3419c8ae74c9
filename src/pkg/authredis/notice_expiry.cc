/*
 * Shifts the start by the duration in local time and, depending on the flag, moves the result to a
 * day boundary.
 */
#include "pkg/authredis/notice_expiry.h"

#include "hux/goutils/utils/time_helpers.h"

namespace authredis {

corekit::Time ActiveExpiry(const corekit::Time& start, corekit::Duration dura, int8_t flag) {
  const corekit::Time e = start.Local().Add(dura);
  switch (flag) {
    case 0:
      // With e at 10 May 15:00 this gives 9 May 23:59:59.
      return utils::StartOfADay(e).Add(-corekit::Second);
    case 1:
      return utils::EndOfADay(e);
    case 2:
      return e;
    default:
      return e.Hour() >= 18 ? utils::EndOfADay(e) : e;
  }
}

}  // namespace authredis
