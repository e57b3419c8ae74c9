// A planar polygon of (x, y) vertices (longitudes, latitudes) with its
// bounding box: region and coverage outlines. The ring closes by itself;
// there is no wrap-around at ±180°.
//
// Built by one thread (ParseSimpleWKT_XY, then SearchBoundRect); read-only
// afterwards, when any number of threads may test points against it.
#pragma once

#include <functional>
#include <string_view>
#include <utility>
#include <vector>

namespace gis {

class Polygon {
 public:
  // Vertices "x y" separated by ","; blanks around items and empty items
  // are ignored, unreadable numbers count 0, an item without a blank
  // between x and y is skipped. Fewer than 3 items leave the polygon as it
  // was. True when at least 3 vertices were read. The bounds are not set.
  bool ParseSimpleWKT_XY(std::string_view text);
  bool IsValid() const;
  // Sets the bounds from the vertices; nothing without vertices.
  void SearchBoundRect();
  std::pair<double, double> LeftTop() const { return {leftTopX, leftTopY}; }
  std::pair<double, double> RightBottom() const { return {rightBottomX, rightBottomY}; }

  // Even-odd rule with strict comparisons: a west or south edge counts as
  // inside, an east or north edge as outside.
  bool Contain(double x, double y) const;
  // Calls visit for the raster points inside, north to south and west to
  // east, until it returns false. A start of 0 means the bound; the first
  // row starts at startX, later ones at the west edge. REQUIRES: bounds.
  // Steps that are not positive walk nothing.
  void Range(double startX, double startY, double stepX, double stepY,
             const std::function<bool(double x, double y)>& visit) const;
  // A random point inside, or (0, 0) after 1000 misses or without bounds.
  std::pair<double, double> Rand() const;

  const std::vector<double>& Xs() const { return xlist; }
  const std::vector<double>& Ys() const { return ylist; }

 private:
  double leftTopX = 0;      // west
  double leftTopY = 0;      // north
  double rightBottomX = 0;  // east
  double rightBottomY = 0;  // south
  std::vector<double> xlist;
  std::vector<double> ylist;
};

}  // namespace gis
