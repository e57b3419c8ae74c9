#include "QvCommonLib/date_time.h"

#include <cmath>
#include <cstdint>

#include "QvCommonLib/number_parse.h"

namespace QvCommonLib {

namespace {

constexpr int64_t kNanosPerDay = 86400LL * 1000000000LL;
constexpr double kMaxDays = 106751;  // whole days in the 64-bit nanosecond range
// Counts of up to ten digits are seconds (Unix seconds have ten digits
// until 2286), longer ones milliseconds.
constexpr size_t kSecondDigits = 10;

const corekit::Time& Epoch() {
  static const corekit::Time epoch = corekit::Time::Date(1899, 12, 30, 0, 0, 0, 0, corekit::Zone::Local());
  return epoch;
}

// Whole days, then the part of the day: the time since local midnight of
// t's own calendar date.
TDateTime DayCount(const corekit::Time& t) {
  const int64_t days = t.Sub(Epoch()) / kNanosPerDay;
  const corekit::CivilFields f = t.Fields();
  const corekit::Time midnight = corekit::Time::Date(f.year, f.month, f.day, 0, 0, 0, 0, corekit::Zone::Local());
  return static_cast<double>(days) + static_cast<double>(t.Sub(midnight)) / static_cast<double>(kNanosPerDay);
}

}  // namespace

corekit::Time TDateTime::ToTime() const {
  // NaN and infinities count as the epoch; whole days beyond the range
  // are held at its bound.
  const double x = std::isfinite(v) ? v : 0;
  const double d = std::trunc(x);
  const int64_t ms = static_cast<int64_t>((x - d) * 86400000.0);
  const int64_t days = static_cast<int64_t>(std::fmax(-kMaxDays, std::fmin(kMaxDays, d)));
  return Epoch().Add(days * kNanosPerDay).Add(ms * 1000000);
}

void TDateTime::WrapTime2Self(const corekit::Time& t) { v = DayCount(t); }

TDateTime Time2DelphiTime(const corekit::Time& t) {
  if (t.IsZero()) return 0;
  return DayCount(t);
}

const corekit::Error& ErrInvalidJsonDateTime() {
  static const corekit::Error& err = corekit::NewProcessError("invalidate json dateTime format");
  return err;
}

std::pair<corekit::Time, corekit::Error> ParserJsonTime(std::string_view text) {
  std::string_view inner;
  if (text.size() >= 5 && text.starts_with("Date(") && text.ends_with(")")) {
    inner = text.substr(5, text.size() - 6);
  } else if (text.size() >= 6 && text.starts_with("/Date(") && text.ends_with(")/")) {
    inner = text.substr(6, text.size() - 8);
  } else {
    return {corekit::Time(), ErrInvalidJsonDateTime()};
  }
  size_t p = inner.find('+');
  if (p == std::string_view::npos) p = inner.find('-');
  int64_t n = 0;
  if (p == std::string_view::npos) {
    auto [v, err] = PlatformParseInt64(inner);
    if (err) return {corekit::Time(), ErrInvalidJsonDateTime()};
    n = inner.size() > kSecondDigits ? v / 1000 : v;
  } else {
    auto [v, err] = PlatformParseInt64(inner.substr(0, p));
    if (err) return {corekit::Time(), err};
    const std::string_view zone = inner.substr(p + 1);
    if (zone.size() < 2 || PlatformParseInt64(zone.substr(0, 2)).second) {
      return {corekit::Time(), ErrInvalidJsonDateTime()};
    }
    n = p > kSecondDigits ? v / 1000 : v;
  }
  return {corekit::Time::FromUnix(n), corekit::Error()};
}

}  // namespace QvCommonLib
