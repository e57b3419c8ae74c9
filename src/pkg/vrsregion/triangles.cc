#include "pkg/vrsregion/triangles.h"

namespace vrsregion {
namespace {

bool addStation(TriangleSlots& slots, int64_t x) {
  for (int64_t& s : slots) {
    if (s == -1 || s == x) {
      s = x;
      return true;
    }
  }
  return false;
}

bool addLine(TriangleSlots& slots, const baseLine& b) {
  if (!addStation(slots, b.a) || !addStation(slots, b.b)) return false;
  for (int64_t s : slots) {
    if (s == -1) return false;
  }
  return true;
}

}  // namespace

bool IsTriangle2(TriangleSlots& slots, const baseLine& b) { return addLine(slots, b); }

bool IsTriangle3(TriangleSlots& slots, const baseLine& b) { return addLine(slots, b); }

int64_t CountTriangles(const std::vector<baseLine>& lines,
                       const std::function<void(const baseLine&, const baseLine&, const baseLine&,
                                                const TriangleSlots&)>& found) {
  const size_t n = lines.size();
  if (n < 2) return 0;
  int64_t count = 0;
  for (size_t i = 0; i + 2 < n; ++i) {
    for (size_t j = i + 1; j + 1 < n; ++j) {
      TriangleSlots two{lines[i].a, lines[i].b, -1};
      if (!IsTriangle2(two, lines[j])) continue;
      for (size_t k = j + 1; k < n; ++k) {
        TriangleSlots three = two;
        if (!IsTriangle3(three, lines[k])) continue;
        found(lines[i], lines[j], lines[k], three);
        ++count;
      }
    }
  }
  return count;
}

}  // namespace vrsregion
