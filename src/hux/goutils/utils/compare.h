// The general ordering of two values of any type, used by every sorted
// listing, and the sort that goes with it.
//
// CompareLess is not a strict weak ordering (CompareLess(5, "10") and
// CompareLess("10", 5) are both true; an ICompareLess object against an
// equal plain value gives true both ways), so it must never be handed to
// std::sort, which may then read outside the range. Sort with
// SortCompareLess / StableSortTolerant instead. Thread-safe (no state).
#pragma once

#include <any>
#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace utils {

// a sorts before b, by the first rule that applies:
// 1. a offers ICompareLess: a.CompareLess(b);
// 2. b offers it: !b.CompareLess(a);
// 3. a is int64_t: a < GetInt64Value(b, 0);
// 4. a is float: a < float(GetFloat64Value(b, 0));
// 5. a is double: a < GetFloat64Value(b, 0);
// 6. the %v texts of a and b compared byte by byte.
// Only a's kind chooses the rule.
bool CompareLess(const std::any& a, const std::any& b);

// A stable merge sort that stays in range and ends whatever less answers:
// with a strict weak ordering it sorts, with any other it still yields a
// permutation of the input.
template <class T, class Less>
void StableSortTolerant(std::vector<T>& v, Less less) {
  const size_t n = v.size();
  if (n < 2) return;
  std::vector<T> buf(n);
  for (size_t width = 1; width < n; width *= 2) {
    for (size_t lo = 0; lo < n; lo += 2 * width) {
      size_t mid = std::min(lo + width, n);
      size_t hi = std::min(lo + 2 * width, n);
      size_t i = lo, j = mid, k = lo;
      while (i < mid && j < hi) buf[k++] = less(v[j], v[i]) ? std::move(v[j++]) : std::move(v[i++]);
      while (i < mid) buf[k++] = std::move(v[i++]);
      while (j < hi) buf[k++] = std::move(v[j++]);
    }
    v.swap(buf);
  }
}

// Ascending by CompareLess.
void SortCompareLess(std::vector<std::any>& values);

}  // namespace utils
