/*
 * Checks the cell helpers against direct calls of the S2 library and against values worked out by
 * hand. The first tests settle leaf, parent, distance and block; the last one uses those helpers
 * to place points on either side of a block's border. Its ASSERT lines confirm that layout before
 * the search itself is judged.
 */
#include "pkg/s2u/s2_cells.h"

#include <gtest/gtest.h>

#include "pkg/s2u/cell_maker.h"
#include "s2/s1angle.h"

namespace s2u {
namespace {

TEST(S2Cells, LeafAndParentsAreLibs2s) {
  struct {
    double lat, lng;
  } rows[] = {{30.5, 114.3}, {-33.9, 151.2}, {0, 0}, {89.999, -179.999}, {-45, 180}};
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << row.lat << "," << row.lng);
    const S2CellId leaf(S2LatLng::FromDegrees(row.lat, row.lng));
    EXPECT_EQ(CellIDFromLatLng(row.lat, row.lng), leaf);
    EXPECT_TRUE(CellIDFromLatLng(row.lat, row.lng).is_leaf());
    for (int level : {0, 1, 4, 12, 29, 30}) {
      EXPECT_EQ(CellAtLevel(row.lat, row.lng, level), leaf.parent(level));
      // The maker answers with the cell's centre, not the position, while the height comes back as
      // given.
      vekcomm::CellPoint c = S2CellPoint(row.lat, row.lng, 12.5, level);
      EXPECT_EQ(std::any_cast<std::string>(c.cell), leaf.parent(level).ToString());
      EXPECT_NEAR(c.lat, leaf.parent(level).ToLatLng().lat().degrees(), 1e-12);
      EXPECT_NEAR(c.lng, leaf.parent(level).ToLatLng().lng().degrees(), 1e-12);
      EXPECT_EQ(c.h, 12.5);
    }
    // Levels out of range are clamped: -1 acts as 0, a whole cube face, and 31 as 30, the leaf.
    EXPECT_EQ(CellAtLevel(row.lat, row.lng, -1), leaf.parent(0));
    EXPECT_EQ(CellAtLevel(row.lat, row.lng, 31), leaf);
  }
  EXPECT_EQ(std::any_cast<std::string>(S2CellPoint(30.5, 114.3, 0, 0).cell), "1/") << "a face digit and a slash";
  // Face 1, then one digit per level: four digits for level 4.
  EXPECT_EQ(std::any_cast<std::string>(S2CellPoint(30.5, 114.3, 0, 4).cell), "1/2201");
}

TEST(S2Cells, DistanceIsTheAngleOnTheSphere) {
  const S2CellId a = CellIDFromLatLng(0, 0);
  const S2CellId b = CellIDFromLatLng(0, 1);
  EXPECT_EQ(DistanceCellID(a, b), a.ToLatLng().GetDistance(b.ToLatLng()).radians() * 6378137);
  // One degree is 0.0174533 rad, times 6378137 gives 111319.49 m; the tolerance covers leaf
  // centres lying slightly off the positions.
  EXPECT_NEAR(DistanceCellID(a, b), 111319.49, 0.01);
  EXPECT_EQ(DistanceCellID(a, a), 0);
}

TEST(S2Cells, BlockIsTheParentAndItsNeighbours) {
  const S2CellId leaf = CellIDFromLatLng(30.5, 114.3);
  const std::vector<S2CellId> block = AllNeig(leaf, 5);
  std::vector<S2CellId> want;
  leaf.parent(5).AppendAllNeighbors(5, &want);
  want.push_back(leaf.parent(5));
  EXPECT_EQ(block, want);
  EXPECT_EQ(block.size(), 9u);
  EXPECT_EQ(block.back(), leaf.parent(5)) << "the cell itself last";
  EXPECT_EQ(AllNeig(leaf.parent(5), 5), want) << "a cell at the level is its own parent";
  EXPECT_TRUE(InBlock(block, CellIDFromLatLng(30.5, 114.3), 5));
  EXPECT_FALSE(InBlock(block, CellIDFromLatLng(-30.5, 114.3), 5));
}

// Walks east from a position in steps until its level cell changes, and
// returns the last position before the change.
S2LatLng LastBefore(S2LatLng from, double stepDeg, int level) {
  const S2CellId start = S2CellId(from).parent(level);
  S2LatLng p = from;
  // Ends only when a step leaves the cell, so the cell must not reach round the pole, and the step
  // must be small against its width.
  for (;;) {
    S2LatLng next = S2LatLng::FromDegrees(p.lat().degrees(), p.lng().degrees() + stepDeg);
    if (S2CellId(next).parent(level) != start) return p;
    p = next;
  }
}

TEST(S2Cells, NearestSearchStaysInsideTheBlock) {
  constexpr int kLevel = 10;
  EXPECT_EQ(S2FindNearest(CellIDFromLatLng(30, 114), {}, kLevel).index, -1);

  // q sits at the east edge of its cell. Going east, the next cell is in the
  // block and the one after it is not; going west, the far side of the west
  // neighbour is inside but farther away than the first point outside.
  const S2LatLng q = LastBefore(S2LatLng::FromDegrees(30, 114), 0.0005, kLevel);
  // Starting one step past q puts the walk in the next cell, so eastIn is that cell's last point
  // and eastOut, one step further, has left the block.
  const S2LatLng eastIn =
      LastBefore(S2LatLng::FromDegrees(q.lat().degrees(), q.lng().degrees() + 0.0005), 0.0005, kLevel);
  const S2LatLng eastOut = S2LatLng::FromDegrees(eastIn.lat().degrees(), eastIn.lng().degrees() + 0.0005);
  const S2LatLng westIn = S2LatLng::FromDegrees(q.lat().degrees(), q.lng().degrees() - 0.10);
  const S2CellId qc(q);
  const std::vector<S2CellId> block = AllNeig(qc, kLevel);
  ASSERT_TRUE(InBlock(block, S2CellId(westIn), kLevel));
  ASSERT_FALSE(InBlock(block, S2CellId(eastOut), kLevel));
  ASSERT_LT(DistanceCellID(S2CellId(eastOut), qc), DistanceCellID(S2CellId(westIn), qc));

  // The outside element comes first and is nearer, so a search without the block test would give
  // index 0.
  S2Nearest n = S2FindNearest(qc, {S2CellId(eastOut), S2CellId(westIn)}, kLevel);
  EXPECT_TRUE(n.found);
  EXPECT_EQ(n.index, 1) << "the nearer element outside the block is ignored";
  EXPECT_EQ(n.dis, DistanceCellID(S2CellId(westIn), qc));

  // A list with nothing inside the block leaves the result at its defaults, just as an empty list
  // does.
  S2Nearest none = S2FindNearest(qc, {S2CellId(eastOut), CellIDFromLatLng(-30, 0)}, kLevel);
  EXPECT_FALSE(none.found);
  EXPECT_EQ(none.index, -1);
  EXPECT_EQ(none.dis, 9999999.0);
}

}  // namespace
}  // namespace s2u
