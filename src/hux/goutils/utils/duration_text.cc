/*
 * Turns number-and-unit texts into durations and durations into display texts. Parsing splits the
 * text into a number and a unit part and scales the number by the first table row that matches.
 * DurationStr fills a stack buffer from its right end, so it writes the unit first, then the
 * digits from lowest to highest, and the sign last. HumanTimeStr works the other way, appending
 * from days down to seconds.
 */
#include "hux/goutils/utils/duration_text.h"

#include <string_view>

#include "hux/goutils/utils/number_text.h"
#include "hux/goutils/utils/text_split.h"
#include "hux/goutils/utils/time_helpers.h"

namespace utils {

namespace {

using corekit::Duration;

// Writes v's digits before *w (buffer filled from the right end).
char* FmtInt(char* w, uint64_t v) {
  // The body runs once even for 0, which gives the zeros in "1h0m0s".
  do {
    *--w = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v > 0);
  return w;
}

// Writes the lowest prec digits of v as a fraction (with the point) before
// *w, without trailing zeros and without the point when none remain;
// returns v without those digits.
uint64_t FmtFrac(char** w, uint64_t v, int prec) {
  bool print = false;
  for (int i = 0; i < prec; ++i) {
    const char digit = static_cast<char>('0' + v % 10);
    // Digits come lowest first, so print stays false over trailing zeros and true from the first
    // other digit on, which keeps inner zeros. With prec 6, 1500000 writes ".5" and returns 1,
    // while 1000001 writes ".000001".
    print = print || digit != '0';
    if (print) *--*w = digit;
    v /= 10;
  }
  if (print) *--*w = '.';
  return v;
}

}  // namespace

Duration ParseDuraStr(std::string_view text) {
  static constexpr std::pair<std::string_view, int64_t> kUnits[] = {
      {"月", 31 * SecondsOfDay}, {"年", 366 * SecondsOfDay}, {"天", SecondsOfDay},
      {"时", SecondsOfHour},     {"分", 60},                 {"秒", 1},
  };
  const auto [number, unit] = SplitQuantifiersUnits(text);
  for (const auto& [name, seconds] : kUnits) {
    // A substring match lets "小时" and "分钟" count as 时 and 分. The row order decides when several
    // units occur: "年月" is taken as 月.
    if (unit.find(name) == std::string::npos) continue;
    // Large counts wrap instead of overflowing.
    const uint64_t count = static_cast<uint64_t>(StrToIntDef(number, 1));
    return static_cast<Duration>(count * static_cast<uint64_t>(seconds * corekit::Second));
  }
  return 0;
}

std::string DurationStr(Duration d) {
  if (d == 0) return "0s";
  char buf[32];
  char* const end = buf + sizeof buf;
  char* w = end;
  const bool neg = d < 0;
  // Negating in unsigned arithmetic also gives the right magnitude for the smallest Duration,
  // which has no positive counterpart.
  uint64_t u = neg ? 0 - static_cast<uint64_t>(d) : static_cast<uint64_t>(d);
  constexpr uint64_t kSecond = corekit::Second;
  if (u < kSecond) {
    std::string_view unit;
    int prec = 0;
    if (u < 1000) {
      unit = "ns";
    } else if (u < 1000000) {
      unit = "\xC2\xB5s";  // µs
      prec = 3;
    } else {
      unit = "ms";
      prec = 6;
    }
    w -= unit.size();
    unit.copy(w, unit.size());
    const uint64_t whole = FmtFrac(&w, u, prec);
    w = FmtInt(w, whole);
  } else {
    u /= kSecond;  // whole seconds only
    *--w = 's';
    w = FmtInt(w, u % 60);
    u /= 60;
    if (u > 0) {
      *--w = 'm';
      w = FmtInt(w, u % 60);
      u /= 60;
      if (u > 0) {
        *--w = 'h';
        w = FmtInt(w, u);
      }
    }
  }
  if (neg) *--w = '-';
  return std::string(w, end);
}

std::string HumanTimeStr(int64_t seconds) {
  if (seconds == 0) return "0秒";
  std::string out;
  auto part = [&out](int64_t count, std::string_view unit) {
    if (count <= 0) return;
    if (!out.empty()) out += ' ';
    out += std::to_string(count);
    out += unit;
  };
  // Division cuts toward zero, so a negative input makes each count zero or negative; part skips
  // them all and the text stays empty.
  part(seconds / SecondsOfDay, "天");
  seconds %= SecondsOfDay;
  part(seconds / SecondsOfHour, "时");
  seconds %= SecondsOfHour;
  part(seconds / 60, "分");
  part(seconds % 60, "秒");
  return out;
}

std::string HumanDuration(Duration d) { return HumanTimeStr(d / corekit::Second); }

}  // namespace utils
