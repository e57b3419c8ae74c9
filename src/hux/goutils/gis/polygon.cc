#include "hux/goutils/gis/polygon.h"

#include <algorithm>

#include "corekit/random.h"
#include "corekit/text_convert.h"
#include "corekit/text_trim.h"

namespace gis {

bool Polygon::ParseSimpleWKT_XY(std::string_view text) {
  std::vector<std::string_view> parts;
  for (size_t start = 0;;) {
    size_t comma = text.find(',', start);
    parts.push_back(text.substr(start, comma == std::string_view::npos ? comma : comma - start));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  if (parts.size() < 3) return false;
  xlist.clear();
  ylist.clear();
  for (std::string_view part : parts) {
    std::string item = corekit::Trim(part);
    size_t blank = item.find(' ');
    if (blank == std::string::npos) continue;
    xlist.push_back(corekit::ParseFloat64(corekit::Trim(std::string_view(item).substr(0, blank))).value_or(0));
    ylist.push_back(corekit::ParseFloat64(corekit::Trim(std::string_view(item).substr(blank + 1))).value_or(0));
  }
  return xlist.size() >= 3;
}

bool Polygon::IsValid() const { return xlist.size() >= 3 && xlist.size() == ylist.size(); }

void Polygon::SearchBoundRect() {
  if (xlist.empty() || ylist.empty()) return;
  auto [minX, maxX] = std::minmax_element(xlist.begin(), xlist.end());
  auto [minY, maxY] = std::minmax_element(ylist.begin(), ylist.end());
  leftTopX = *minX;
  leftTopY = *maxY;
  rightBottomX = *maxX;
  rightBottomY = *minY;
}

bool Polygon::Contain(double x, double y) const {
  if (!IsValid()) return false;
  bool inside = false;
  for (size_t i = 0, j = xlist.size() - 1; i < xlist.size(); j = i++) {
    const double xi = xlist[i], yi = ylist[i], xj = xlist[j], yj = ylist[j];
    if ((y < yj) != (y < yi) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) inside = !inside;
  }
  return inside;
}

void Polygon::Range(double startX, double startY, double stepX, double stepY,
                    const std::function<bool(double x, double y)>& visit) const {
  if (!(stepX > 0) || !(stepY > 0)) return;
  double x = startX == 0 ? leftTopX : startX;
  double y = startY == 0 ? leftTopY : startY;
  for (; y > rightBottomY; y -= stepY, x = leftTopX) {
    for (; x < rightBottomX; x += stepX) {
      if (Contain(x, y) && !visit(x, y)) return;
    }
  }
}

std::pair<double, double> Polygon::Rand() const {
  if (leftTopX == 0 && leftTopY == 0 && rightBottomX == 0 && rightBottomY == 0) return {0, 0};
  for (int tries = 0; tries < 1000; ++tries) {
    const double i = static_cast<double>(corekit::RandIntn(9999));
    const double j = static_cast<double>(corekit::RandIntn(9999));
    const double x = i / 10000 * (rightBottomX - leftTopX) + leftTopX;
    const double y = j / 10000 * (rightBottomY - leftTopY) + leftTopY;
    if (Contain(x, y)) return {x, y};
  }
  return {0, 0};
}

}  // namespace gis
