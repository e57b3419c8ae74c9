/*
 * Exercises a polygon that is read from "x y" vertex text and then used for bounds, containment,
 * grid walks and random points. Parsing and SearchBoundRect are separate steps, and the second has
 * to follow the first before bounds or random points mean anything. The 4 by 4 square from the
 * helper serves the bounds and walk tests, so their expected numbers can be worked out by hand.
 */
#include "hux/goutils/gis/polygon.h"

#include <gtest/gtest.h>

namespace gis {
namespace {

Polygon Square() {
  Polygon p;
  EXPECT_TRUE(p.ParseSimpleWKT_XY("0 0,4 0,4 4,0 4"));
  p.SearchBoundRect();
  return p;
}

// An item without two numbers is dropped, and a non-numeric coordinate reads as 0. The last row
// has three items but only two usable points, so it fails while still keeping those two.
TEST(Polygon, ParsesVertexLists) {
  struct {
    const char* text;
    bool ok;
    std::vector<double> xs, ys;
  } rows[] = {
      {"0 0,4 0,4 4,0 4", true, {0, 4, 4, 0}, {0, 0, 4, 4}},
      {"0 0, 4 0 ,4 4,,0 4", true, {0, 4, 4, 0}, {0, 0, 4, 4}},
      {"0 0,4  0,x 4,0 4,0 0", true, {0, 4, 0, 0, 0}, {0, 0, 4, 4, 0}},
      {"0 0,87.3,4 4,0 4", true, {0, 4, 0}, {0, 4, 4}},
      {"0 0,87.3,4 4", false, {0, 4}, {0, 4}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    Polygon p;
    EXPECT_EQ(p.ParseSimpleWKT_XY(row.text), row.ok);
    EXPECT_EQ(p.Xs(), row.xs);
    EXPECT_EQ(p.Ys(), row.ys);
    EXPECT_EQ(p.IsValid(), row.ok);
  }
}

TEST(Polygon, TwoItemsLeaveThePolygonAsItWas) {
  Polygon p = Square();
  EXPECT_FALSE(p.ParseSimpleWKT_XY("1 1,2 2"));
  EXPECT_EQ(p.Xs().size(), 4u);
}

TEST(Polygon, BoundsAndContainment) {
  Polygon p = Square();
  EXPECT_EQ(p.LeftTop(), (std::pair<double, double>{0, 4}));
  EXPECT_EQ(p.RightBottom(), (std::pair<double, double>{4, 0}));
  struct {
    double x, y;
    bool in;
  } rows[] = {{2, 2, true}, {5, 2, false}, {0, 2, true}, {4, 2, false}, {2, 0, true}, {2, 4, false}, {-1, -1, false}};
  // The left and bottom edges count as inside and the right and top edges as outside: (0,2) is in,
  // (4,2) is out.
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << row.x << "," << row.y);
    EXPECT_EQ(p.Contain(row.x, row.y), row.in);
  }
  Polygon empty;
  EXPECT_FALSE(empty.Contain(0, 0));
}

TEST(Polygon, RangeWalksNorthToSouthAndStopsOnFalse) {
  Polygon p = Square();
  std::vector<std::pair<double, double>> seen;
  p.Range(0, 0, 2, 2, [&](double x, double y) {
    seen.emplace_back(x, y);
    return true;
  });
  // The north row at y = 4 lies outside; x = 4 is never reached.
  EXPECT_EQ(seen, (std::vector<std::pair<double, double>>{{0, 2}, {2, 2}}));
  seen.clear();
  p.Range(1, 3, 1, 1, [&](double x, double y) {
    seen.emplace_back(x, y);
    return true;
  });
  // The row at y = 3 yields x = 1, 2 and 3, so seen[3] is the first point of the row below.
  EXPECT_EQ(seen.front(), (std::pair<double, double>{1, 3}));
  EXPECT_EQ(seen[3], (std::pair<double, double>{0, 2})) << "later rows start at the west edge";
  int calls = 0;
  p.Range(0, 0, 0.5, 0.5, [&](double, double) { return ++calls > 1 ? true : false; });
  EXPECT_EQ(calls, 1);
  // The callback would raise calls if it ran, so an unchanged 1 shows that it did not.
  p.Range(0, 0, 0, 1, [&](double, double) { return ++calls > 0; });
  EXPECT_EQ(calls, 1) << "a step of 0 walks nothing";
}

TEST(Polygon, RandomPointsLieInside) {
  Polygon p;
  ASSERT_TRUE(p.ParseSimpleWKT_XY("0 0,4 0,0 4"));
  EXPECT_EQ(p.Rand(), (std::pair<double, double>{0, 0})) << "bounds never computed";
  p.SearchBoundRect();
  // The triangle fills half of its bounding rectangle, so points drawn from the rectangle without
  // a containment check would soon fail here.
  for (int i = 0; i < 50; ++i) {
    auto [x, y] = p.Rand();
    EXPECT_TRUE(p.Contain(x, y)) << x << "," << y;
  }
}

}  // namespace
}  // namespace gis
