/*
 * Converts between instants and GPS week and seconds of week, and places bare times of week or day
 * near a reference. Splitting counts whole seconds from GpsOrigin and adds the nanoseconds as a
 * fraction. TOW2Time and GloTOD2Time shift the value by one period when it lies more than half a
 * period from the reference.
 */
#include "hux/goutils/gnss/gnss_time.h"

#include <cmath>

#include "corekit/clock.h"

namespace gnss {

using corekit::Time;
using corekit::Zone;

const Time GpsOrigin = Time::Date(1980, 1, 6, 0, 0, 0, 0, Zone::UTC());
const Time BdsOrigin = Time::Date(2006, 1, 1, 0, 0, 0, 0, Zone::UTC());
const Time GalOrigin = Time::Date(1999, 8, 22, 0, 0, 0, 0, Zone::UTC());

namespace {

// Whole seconds since the GPS origin (Unix seconds, so no duration
// overflow for far instants) and the nanoseconds of t.
int64_t SecondsFromOrigin(const Time& t) { return t.Unix() - GpsOrigin.Unix(); }

// C++ division truncates toward zero. One second before the origin, -1 / 604800 gives 0 and is
// corrected to week -1, which leaves 604799 seconds of week.
int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

}  // namespace

GpsWeekSow DecodeGpsTime(const Time& t) {
  const int64_t s = SecondsFromOrigin(t);
  GpsWeekSow r;
  r.week = FloorDiv(s, WeekSeconds);
  r.sow = static_cast<double>(s - r.week * WeekSeconds) + t.Nanosecond() / 1e9;
  return r;
}

GpsWeekSow ToGPSTime(const Time& t) { return DecodeGpsTime(t.IsZero() ? corekit::Now() : t); }

Time GetNowGPST() {
  return corekit::Now().Add(static_cast<int64_t>(GpsLeapSeconds * 1000) * corekit::Millisecond);
}

double RTKGPSDelaySecs(const Time& t) {
  if (t.IsZero()) return 9999;
  return static_cast<double>(GetNowGPST().Sub(t)) / 1e9;
}

Time WeekSOWToTime(uint32_t week, double sow) {
  const auto ms = static_cast<int64_t>(sow * 1000 + 0.5);
  return GpsOrigin.Add(static_cast<int64_t>(week) * WeekSeconds * corekit::Second)
      .Add(ms * corekit::Millisecond);
}

double Time2GpsT(const Time& t) {
  const double s = static_cast<double>(SecondsFromOrigin(t)) + t.Nanosecond() / 1e9;
  return s - std::trunc(s / WeekSeconds) * WeekSeconds;
}

Time TOW2Time(const Time& ref, int64_t towMs) {
  const Time r = (ref.IsZero() ? corekit::Now() : ref).UTC();
  const double refMs = Time2GpsT(r) * 1000;
  // With the reference at 604790 s and a time of week of 5 s, the value becomes 604805 s, five
  // seconds into the next week.
  if (refMs - HalfWeekMs > static_cast<double>(towMs)) {
    towMs += WeekMs;
  } else if (static_cast<double>(towMs) > refMs + HalfWeekMs) {
    towMs -= WeekMs;
  }
  const corekit::CivilFields f = r.Fields();
  // GPS weeks start on Sunday. The day can fall below 1 early in a month and is left to Time::Date
  // to carry.
  const Time weekStart = Time::Date(f.year, f.month, f.day - f.weekday, 0, 0, 0, 0, Zone::UTC());
  return weekStart.Add(towMs * corekit::Millisecond);
}

Time TOW2TimeEx(uint32_t week, int64_t towMs) {
  return GpsOrigin.Add(static_cast<int64_t>(week) * WeekSeconds * corekit::Second)
      .Add(towMs * corekit::Millisecond);
}

Time GloTOD2Time(const Time& ref, int64_t todMs) {
  const Time moscow = ref.Add(-static_cast<int64_t>(GpsLeapSeconds) * corekit::Second + 3 * corekit::Hour);
  const GpsWeekSow ws = ToGPSTime(moscow);
  double tod = 0.001 * static_cast<double>(todMs);
  const double day = 86400;
  // Moscow seconds of day of the reference; ws.sow - c is therefore the start of that day.
  const double c = (ws.sow / day - std::floor(ws.sow / day)) * day;
  if (tod < c - day / 2) {
    tod += day;
  } else if (tod > c + day / 2) {
    tod -= day;
  }
  double sow = ws.sow - c + tod;
  int64_t week = ws.week;
  // WeekSOWToTime rounds by truncation, which is off by a millisecond for
  // a negative count: a day before the week's start is put in the week
  // before instead.
  if (sow < 0) {
    // For c = 10 early on Sunday and tod 86395, tod becomes -5 and the result is second 604795 of
    // the week before.
    sow += WeekSeconds;
    --week;
  }
  return WeekSOWToTime(static_cast<uint32_t>(week), sow)
      .Add(-3 * corekit::Hour + static_cast<int64_t>(GpsLeapSeconds) * corekit::Second);
}

}  // namespace gnss
