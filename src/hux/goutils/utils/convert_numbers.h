// Number triples and integer section lists read from text, and decimal
// rounding. Unreadable numbers give 0. Thread-safe (no state), except that
// a MultiIntSection is not guarded.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace utils {

// The first three elements as doubles; missing or unreadable ones give 0.
std::array<double, 3> Strlst2Num3(const std::vector<std::string>& list);
// The text split at sep into at most three parts (the third keeps further
// separators), each read as above.
std::array<double, 3> Str2Num3Ex(std::string_view text, std::string_view sep);
// CR, LF, tab, "," and ";" become blanks, runs of blanks one blank, then
// Str2Num3Ex at the blank. Not trimmed: a leading blank makes the first 0.
std::array<double, 3> Str2Num3(std::string_view text);

// value rounded half away from zero to n decimal places (n may be negative).
double Round64(double value, int n);

// Integer sections such as "1~3,7,9~12": single values and ranges with
// both ends included.
class MultiIntSection {
 public:
  // Replaces the list: trailing CR, LF, blanks and commas dropped, split
  // at ",", elements trimmed, empty ones skipped; "a~b" is a range, the
  // ends read as integers (unreadable ones 0).
  void Parse(std::string_view text);
  int64_t Count() const { return static_cast<int64_t>(rawSections.size()); }
  // The first section holding x, or -1.
  int64_t IndexVal(int64_t x) const;
  // The raw text of the first section holding x, or "".
  std::string IsIn(int64_t x) const;
  // "1-3,7,9-12": ranges as start-end, single values as the value.
  std::string String() const;

 private:
  std::vector<std::string> rawSections;
  std::vector<int64_t> startlist;
  std::vector<std::optional<int64_t>> endlist;
};

inline MultiIntSection NewMultiIntSection() { return MultiIntSection(); }

}  // namespace utils
