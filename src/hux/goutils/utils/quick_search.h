// Binary search over a sorted sequence known only through a comparison.
// Thread-safe (no state).
#pragma once

#include <cstdint>
#include <functional>
#include <utility>

namespace utils {

// compare(i) is 0 when element i is the one sought, negative when the
// sought one lies before element i, positive when after. Returns (i, i + 1)
// when found, else (-1, the index at which it would be inserted).
std::pair<int64_t, int64_t> QuickSearchOrInsertIdx(int64_t n,
                                                   const std::function<int64_t(int64_t)>& compare);

}  // namespace utils
