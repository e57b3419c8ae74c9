/*
 * Checks the rounding of decimal halves, and the two-step conversion with an offset function that
 * knows only codes 1 and 2 and with code 4 as the pivot.
 */
#include "pkg/itrf/pivot_convert.h"

#include <gtest/gtest.h>

namespace itrf {
namespace {

TEST(Round4, HalvesGoAwayFromZero) {
  struct {
    double in, out;
  } rows[] = {{1.23455, 1.2346}, {-1.23455, -1.2346}, {1.23454, 1.2345}, {0.00005, 0.0001}, {2.0, 2.0}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.in);
    EXPECT_DOUBLE_EQ(Round4(row.in), row.out);
  }
}

TEST(ConvertThroughPivot, AddsTheSourceAndSubtractsTheDestination) {
  const OffsetOf offsets = [](uint8_t code) -> std::optional<Xyz> {
    if (code == 1) return Xyz{0.1, 0.2, 0.3};
    if (code == 2) return Xyz{-0.05, 0, 0.0001};
    return std::nullopt;
  };
  const Xyz p{100, 200, 300};
  EXPECT_EQ(*ConvertThroughPivot(p, 1, 4, 4, offsets), (Xyz{100.1, 200.2, 300.3}));
  // Subtracting -0.05 raises 100 to 100.05. Exact comparison works because Round4 brings each sum
  // to the double nearest the written decimal.
  EXPECT_EQ(*ConvertThroughPivot(p, 4, 2, 4, offsets), (Xyz{100.05, 200, 299.9999}));
  EXPECT_EQ(*ConvertThroughPivot(p, 4, 4, 4, offsets), p) << "the pivot on both sides passes unchanged";
  EXPECT_FALSE(ConvertThroughPivot(p, 3, 4, 4, offsets)) << "a frame without offsets fails";
  // The source step succeeds here, so the failure comes from the destination lookup.
  EXPECT_FALSE(ConvertThroughPivot(p, 1, 3, 4, offsets));
}

}  // namespace
}  // namespace itrf
