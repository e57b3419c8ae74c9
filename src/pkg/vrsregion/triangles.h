// The station triangles that a region's baselines form. Pure: thread-safe.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace vrsregion {

// The two stations (indices in the region's station list) of a baseline.
struct baseLine {
  int64_t a = 0;
  int64_t b = 0;
};

// Three station slots; -1 is empty.
using TriangleSlots = std::array<int64_t, 3>;

// Adds both stations of the baseline to the slots (each takes the first
// slot that is empty or holds it); true when both found a slot and none is
// left empty.
bool IsTriangle2(TriangleSlots& slots, const baseLine& b);
bool IsTriangle3(TriangleSlots& slots, const baseLine& b);

// Every triangle of bi, bj, bk (i < j < k) where bj shares one station with
// bi and brings one more, and bk joins two of those three; the count.
int64_t CountTriangles(const std::vector<baseLine>& lines,
                       const std::function<void(const baseLine&, const baseLine&, const baseLine&,
                                                const TriangleSlots&)>& found);

}  // namespace vrsregion
