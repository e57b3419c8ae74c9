#include "hux/goutils/utils/quick_search.h"

namespace utils {

std::pair<int64_t, int64_t> QuickSearchOrInsertIdx(int64_t n,
                                                   const std::function<int64_t(int64_t)>& compare) {
  int64_t lo = 0;
  int64_t hi = n;
  while (lo < hi) {
    const int64_t mid = lo + (hi - lo) / 2;
    const int64_t c = compare(mid);
    if (c == 0) return {mid, mid + 1};
    if (c < 0) {
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
  return {-1, lo};
}

}  // namespace utils
