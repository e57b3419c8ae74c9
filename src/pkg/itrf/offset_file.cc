/*
 * Turns offset text into a map of nodes keyed by rounded position, and judges how well such a map
 * covers an outline. Both sides build their keys with NodeKey, so a grid corner finds its node
 * only if the two agree to four decimals.
 */
#include "pkg/itrf/offset_file.h"

#include <cmath>
#include <set>
#include <sstream>

#include "corekit/files.h"
#include "corekit/format.h"
#include "corekit/strmap.h"
#include "corekit/text_convert.h"
#include "corekit/text_trim.h"
#include "hux/goutils/gis/grid.h"
#include "pkg/itrf/node_key.h"

namespace itrf {

std::pair<OffsetNodes, corekit::Error> ReloadItrfOffsetFromBuf(std::string_view data, const std::string& name) {
  OffsetNodes nodes;
  corekit::StrMap head;
  bool dataOn = false;
  corekit::Error bad;
  std::istringstream in{std::string(data)};
  auto [n, err] = corekit::ReadPerLine(in, [&](int64_t index, std::string_view raw) {
    const std::string line = corekit::Trim(raw);
    if (line.empty()) return true;
    if (line[0] == '#') {
      head.ParseKVPairs(corekit::Trim(std::string_view(line).substr(1)), "=", ";");
      // Never reset: a later header with another type does not stop the rows.
      if (head["type"] == "itrf-offset") dataOn = true;
      return true;
    }
    if (!dataOn) return true;
    const auto fields = SplitFields(line);
    if (fields.size() < 5) return true;
    auto [lng, lat, h] = ParseNodeText(fields[0]);
    // A 0 also stands for an unreadable number, so nodes on the equator or the zero meridian are
    // skipped too.
    if (lng == 0 || lat == 0) return true;
    const std::string key = NodeKey(lng, lat);
    auto [it, added] = nodes.lst.try_emplace(key);
    // The node is entered before the code is checked, so a row of code 7 leaves a node with zero
    // deltas that still counts as present.
    if (added) it->second = VrsITRFOffsetItem{key, lat, lng, h, {}};
    const int64_t code = corekit::ParseInt64(fields[1], 10).value_or(0);
    if (code < 1 || code > 3) return true;
    for (size_t k = 0; k < 3; ++k) {
      const auto v = corekit::ParseFloat64(fields[2 + k]);
      if (!v || !std::isfinite(*v)) {
        bad = corekit::Errorf("文件%s第%d行数据无法解析:%s", name, index + 1, fields[2 + k]);
        return false;
      }
      // Code 2 fills indexes 3 to 5. A repeated node and code overwrites the earlier deltas but is
      // counted again.
      it->second.deltas[(code - 1) * 3 + k] = *v;
    }
    ++nodes.datan;
    return true;
  });
  if (bad) return {OffsetNodes{}, bad};
  if (err) return {OffsetNodes{}, err};
  nodes.lsecs = head.Float64ByName("grid-ls", 0);
  nodes.bsecs = head.Float64ByName("grid-bs", 0);
  return {std::move(nodes), {}};
}

Coverage CheckCoverage(const gis::Polygon& outline, const OffsetNodes& nodes) {
  Coverage c;
  std::set<std::string> seen;
  outline.Range(0, 0, 0.095596713, 0.09009009009009, [&](double x, double y) {
    const auto corners = gis::FindNearest4Grid(y, x, nodes.bsecs, nodes.lsecs);
    // The third corner identifies the cell. Samples lie closer than typical nodes: a 0.5 degree
    // cell gets about five across, and only the first is judged.
    if (!seen.insert(corekit::Sprintf("%.6f %.6f", corners[2].B, corners[2].L)).second) return true;
    int present = 0;
    for (const gis::BLPoint& p : corners) present += nodes.lst.count(NodeKey(p.L, p.B)) > 0;
    if (present >= 2) {
      ++c.covered;
    } else {
      c.uncovered += corekit::Sprintf("%.6f %.6f\r\n", x, y);
    }
    return true;
  });
  return c;
}

}  // namespace itrf
