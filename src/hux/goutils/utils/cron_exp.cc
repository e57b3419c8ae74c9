/*
 * Parses cron expressions and works out the next matching time. ParseTextEx splits the text into
 * up to seven fields, puts the reference time's own values in place of stars, turns seconds,
 * minutes and hours into CronExpItem and keeps the rest as text. GetNextTime then moves the time
 * forward through CronExpItem::NextVal, from seconds up to hours, and finally picks the day. Each
 * step shifts by whole units of its own field, so the smaller fields already settled stay put.
 */
#include "hux/goutils/utils/cron_exp.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <tuple>
#include <utility>

#include "corekit/clock.h"
#include "corekit/format.h"
#include "corekit/text_split.h"
#include "corekit/text_trim.h"

namespace utils {
namespace {

using corekit::Duration;
using corekit::Time;

std::vector<std::string_view> SplitAll(std::string_view text, std::string_view sep) {
  return corekit::SplitN(text, sep, INT_MAX);
}

// Sums and products held inside the range of int64_t: field values have no
// upper bound.
int64_t SatAdd(int64_t a, int64_t b) {
  int64_t r = 0;
  // Overflow can only go in the direction of b, so its sign picks the limit.
  if (__builtin_add_overflow(a, b, &r)) return b > 0 ? INT64_MAX : INT64_MIN;
  return r;
}

Time AddUnits(const Time& t, int64_t k, Duration unit) {
  Duration d = 0;
  if (__builtin_mul_overflow(k, unit, &d)) d = k > 0 ? INT64_MAX : INT64_MIN;
  return t.Add(d);
}

// Both sides of the first sep, as numbers.
std::optional<std::pair<int64_t, int64_t>> NumberPair(std::string_view field, std::string_view sep) {
  auto [a, b] = corekit::Split2Str(field, sep);
  auto x = CronExpGetIntVal(a);
  auto y = CronExpGetIntVal(b);
  if (!x || !y) return std::nullopt;
  return std::pair{*x, *y};
}

std::string ReplaceStars(std::string_view field, int64_t value) {
  std::string out;
  std::string number = std::to_string(value);
  for (char c : field) {
    if (c == '*') {
      out += number;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::optional<int64_t> CronExpGetIntVal(std::string_view text) {
  std::string s = corekit::Trim(text);
  // The digit check refuses a sign, as from_chars alone would take "-5"; the end check below
  // refuses trailing text such as "5x".
  if (s.empty() || s[0] < '0' || s[0] > '9') return std::nullopt;
  int64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// v is the value of this field in t. The result is t moved by the units from v to the next allowed
// value, or t itself when v is allowed.
Time CronExpItem::NextVal(const Time& t, int64_t v) const {
  const int64_t span = CycleMax - CycleMin + 1;
  auto to = [&](int64_t w) { return AddUnits(t, SatAdd(w, -v), UnitDuration); };
  // The target lies behind v, so one full cycle is added: from second 50 to 10 is 10 - 50 + 60 =
  // 20 units.
  auto nextCycle = [&](int64_t w) { return AddUnits(t, SatAdd(SatAdd(w, -v), span), UnitDuration); };
  switch (form) {
    case Form::kAny:
      return t;
    case Form::kValue:
      if (Val == -1 || v == Val) return t;
      return v < Val ? to(Val) : nextCycle(Val);
    case Form::kList: {
      if (v <= Vals.front()) return to(Vals.front());
      // Relies on the sorting in ParseExpItem. With 10, 30, 50 and v = 31 this finds 50; with v =
      // 55 nothing is left and the next cycle's 10 is used.
      auto w = std::lower_bound(Vals.begin(), Vals.end(), v);
      return w != Vals.end() ? to(*w) : nextCycle(Vals.front());
    }
    case Form::kStep: {
      if (v <= Start) return to(Start);
      // A step of 0 allows its start only.
      if (Interval == 0) return nextCycle(Start);
      auto k = static_cast<int64_t>(std::ceil(static_cast<double>(v - Start) / static_cast<double>(Interval)));
      // With start 5 and interval 15, v = 21 gives k = 2 and w = 35; v = 51 gives w = 65, past 59,
      // so the next cycle's 5 is used.
      int64_t w = Start + k * Interval;
      return w <= CycleMax ? to(w) : nextCycle(Start);
    }
    case Form::kRange:
      if (v < Min) return to(Min);
      if (v > Max) return nextCycle(Min);
      return t;
  }
  return t;
}

corekit::Error ParseExpItem(CronExpItem& item, std::string_view field, int64_t cycleMin, int64_t cycleMax,
                            Duration unit) {
  item = CronExpItem{};
  item.CycleMin = cycleMin;
  item.CycleMax = cycleMax;
  item.UnitDuration = unit;
  if (field.empty() || field == "*") return corekit::Error();
  auto boundary = [&] { return corekit::Errorf("exp parse boundary(%d..%d) err[%s]", cycleMin, cycleMax, field); };
  // The separators are tried in this order and do not mix: "1-5,9" is taken as a range and fails
  // on "5,9".
  if (field.find('-') != std::string_view::npos) {
    auto range = NumberPair(field, "-");
    if (!range) return corekit::Errorf("exp parse boundary err[%s]", field);
    if (range->first < cycleMin || range->second > cycleMax) return boundary();
    std::tie(item.Min, item.Max) = *range;
    item.form = CronExpItem::Form::kRange;
  } else if (field.find(',') != std::string_view::npos) {
    for (std::string_view elem : SplitAll(field, ",")) {
      auto v = CronExpGetIntVal(elem);
      if (!v) return corekit::Errorf("exp parse elem err[%s]", field);
      item.Vals.push_back(*v);
    }
    std::sort(item.Vals.begin(), item.Vals.end());
    item.form = CronExpItem::Form::kList;
  } else if (field.find('/') != std::string_view::npos) {
    auto step = NumberPair(field, "/");
    if (!step) return corekit::Errorf("exp parse start/interval err[%s]", field);
    if (step->first < cycleMin || step->second > cycleMax) return boundary();
    std::tie(item.Start, item.Interval) = *step;
    item.form = CronExpItem::Form::kStep;
  } else {
    auto v = CronExpGetIntVal(field);
    if (!v) return corekit::Errorf("exp parse val err[%s]", field);
    item.Val = *v;
    item.form = CronExpItem::Form::kValue;
  }
  return corekit::Error();
}

corekit::Error CronExp::ParseText(std::string_view expression) {
  return ParseTextEx(expression, corekit::Now().Add(corekit::Second));
}

corekit::Error CronExp::ParseTextEx(std::string_view expression, const Time& reference) {
  text = std::string(expression);
  // Reset first, so one CronExp can be parsed again; after an error the fields read so far remain.
  seconds = minutes = hours = CronExpItem{};
  dayofmonth.clear();
  month.clear();
  dayofweek.clear();
  year.clear();

  std::vector<std::string_view> fields;
  for (std::string_view f : SplitAll(expression, " ")) {
    if (!f.empty()) fields.push_back(f);
  }
  while (fields.size() > 1 && (fields.back() == "*" || fields.back() == "?")) fields.pop_back();
  // Also bounds the index into refValues below, which has seven entries.
  if (fields.size() > 7) fields.resize(7);

  const corekit::CivilFields ref = reference.Fields();
  const int64_t refValues[] = {ref.second, ref.minute, ref.hour, ref.day, ref.month, ref.weekday, ref.year};
  for (size_t i = 0; i < fields.size(); i++) {
    std::string field = ReplaceStars(fields[i], refValues[i]);
    corekit::Error err;
    switch (i) {
      case 0:
        err = ParseExpItem(seconds, field, 0, 59, corekit::Second);
        break;
      case 1:
        err = ParseExpItem(minutes, field, 0, 59, corekit::Minute);
        break;
      case 2:
        err = ParseExpItem(hours, field, 0, 23, corekit::Hour);
        break;
      case 3:
        dayofmonth = field;
        break;
      case 4:
        month = field;
        break;
      case 5:
        dayofweek = field;
        break;
      default:
        year = field;
        break;
    }
    if (err) return err;
  }
  return corekit::Error();
}

Time CronExp::GetNextTime(const Time& t) const {
  Time base = t;
  if (t.IsZero()) {
    base = corekit::Now().Add(corekit::Second).Truncate(corekit::Second);
  } else if (t.Nanosecond() != 0) {
    // Rounds a broken second up, so 10:00:00.3 becomes 10:00:01; a whole second stays and may
    // itself be the result.
    base = t.Add(corekit::Second).Truncate(corekit::Second);
  }
  // Each step reads its field from the time already moved. For second 15, minute 0, hour 9 from
  // 10:59:50: first 11:00:15, then unchanged, then 22 hours on to 09:00:15 the next day.
  Time next = seconds.NextVal(base, base.Second());
  next = minutes.NextVal(next, next.Minute());
  next = hours.NextVal(next, next.Hour());
  return dayofmonth.empty() ? next : nextDay(next);
}

// Lists are meant in ascending order: only the first part is tried in the
// months ahead.
Time CronExp::nextDay(const Time& t) const {
  const corekit::CivilFields f = t.Fields();
  auto dayIn = [&](int y, int m, int64_t c) -> std::optional<Time> {
    // A day the month lacks is no match, so the 31st is not carried over into the month after.
    if (c > corekit::DaysInMonth(y, m)) return std::nullopt;
    return Time::Date(y, m, static_cast<int>(c), f.hour, f.minute, f.second, 0, t.Location());
  };
  auto number = [](std::string_view part) { return CronExpGetIntVal(part).value_or(1); };

  std::vector<std::string_view> parts = SplitAll(dayofmonth, ",");
  const int64_t first = number(parts[0]);
  // With "5,20" on the 10th, 5 is past and the 20th is taken; on the 25th the search goes on to
  // the 5th of the next month.
  if (first >= f.day) {
    if (auto r = dayIn(f.year, f.month, first)) return *r;
  } else {
    for (size_t i = 1; i < parts.size(); i++) {
      int64_t c = number(parts[i]);
      if (c < f.day) continue;
      if (auto r = dayIn(f.year, f.month, c)) return *r;
    }
  }
  int y = f.year, m = f.month;
  // Of two months in a row at least one has 31 days, so a day up to 31 is found by the second
  // round; a larger one is not found and t comes back unchanged.
  for (int i = 0; i < 4; i++) {
    if (++m > 12) {
      m = 1;
      y++;
    }
    if (auto r = dayIn(y, m, first)) return *r;
  }
  return t;
}

}  // namespace utils
