// GNSS time scales: GPS week and seconds of week, times of week placed
// nearest a reference, GLONASS times of day. GPS time is held on the UTC
// clock with no leap seconds applied; only GetNowGPST (and the zero
// references that stand for "now") add the fixed 18 s. Pure functions
// (bar the clock reads); thread-safe.
#pragma once

#include <cstdint>

#include "corekit/time.h"

namespace gnss {

inline constexpr int64_t WeekMs = 604800000;
inline constexpr int64_t HalfWeekMs = WeekMs / 2;
inline constexpr int64_t DayMs = 86400000;
inline constexpr int64_t WeekSeconds = 604800;
// BeiDou time is GPS time minus 14 s; GLONASS time is GPS time plus 3 h
// minus the 18 leap seconds.
inline constexpr int64_t BdsGpsOffsetMs = 14000;
inline constexpr int64_t GloGpsOffsetMs = 10782000;
// GPS time minus UTC.
inline constexpr double GpsLeapSeconds = 18;

// 1980-01-06, 2006-01-01 and 1999-08-22, 00:00:00 UTC.
extern const corekit::Time GpsOrigin;
extern const corekit::Time BdsOrigin;
extern const corekit::Time GalOrigin;

struct GpsWeekSow {
  int64_t week = 0;
  double sow = 0;  // seconds of week, nanoseconds as fraction
};

// Week and seconds of week of t; a zero t means now.
GpsWeekSow ToGPSTime(const corekit::Time& t);
// The same without the zero-time rule.
GpsWeekSow DecodeGpsTime(const corekit::Time& t);
// The current time plus the leap seconds.
corekit::Time GetNowGPST();
// Seconds from t to GetNowGPST; 9999 for a zero t.
double RTKGPSDelaySecs(const corekit::Time& t);
// The GPS origin plus the weeks and the seconds rounded to the millisecond.
corekit::Time WeekSOWToTime(uint32_t week, double sow);
// Seconds of the GPS week of t (negative before the origin).
double Time2GpsT(const corekit::Time& t);

// The instant of a time of week (ms) in the week that puts it within half
// a week of the reference; a zero reference means now. At exactly half a
// week the reference's week is kept. Values past one week are accepted.
corekit::Time TOW2Time(const corekit::Time& ref, int64_t towMs);
// The instant of a time of week in the given GPS week.
corekit::Time TOW2TimeEx(uint32_t week, int64_t towMs);
// The GPS instant of a GLONASS time of day (ms, Moscow time) on the Moscow
// day that puts it within half a day of the GPS reference.
corekit::Time GloTOD2Time(const corekit::Time& ref, int64_t todMs);

}  // namespace gnss
