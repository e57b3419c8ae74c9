/*
 * Turns the text of a bias file into nodes of a type, and interpolates a delta for a position from
 * those nodes. Both halves meet in the node key: rows are stored under NodeKey of their position
 * and the corners of a grid cell are looked up by the same function, so the two must agree on its
 * format. The header has to be accepted before any row is read, since it fixes the grid that the
 * lookup uses.
 */
#include "pkg/itrf/bias_file.h"

#include <cmath>
#include <sstream>
#include <vector>

#include "corekit/files.h"
#include "corekit/format.h"
#include "corekit/strmap.h"
#include "corekit/text_convert.h"
#include "corekit/text_trim.h"
#include "hux/goutils/gis/geodesy.h"
#include "hux/goutils/gis/idw.h"
#include "pkg/itrf/node_key.h"

namespace itrf {

std::array<double, 3> VrsITRFBiasItem::Xyz(uint8_t code, double h) const {
  const auto p = gis::Pos2Ecef(B, L, h);
  const auto d = GetDeltaXyz(code);
  return {p[0] - d[0], p[1] - d[1], p[2] - d[2]};
}

corekit::Error ReloadItrfBiasFromBuf(BiasType& type, std::string_view data, int8_t head, const std::string& name) {
  corekit::StrMap header;
  bool headerDone = false;
  corekit::Error fail;
  std::istringstream in{std::string(data)};
  corekit::ReadPerLine(in, [&](int64_t index, std::string_view raw) {
    const std::string line = corekit::Trim(raw);
    if (line.empty()) return true;
    if (line[0] == '#') {
      if (!headerDone) header.ParseKVPairs(corekit::Trim(std::string_view(line).substr(1)), "=", ";");
      return true;
    }
    if (!headerDone) {
      // The header is checked here, at the first line without "#", so a text of "#" lines alone is
      // accepted and changes nothing.
      headerDone = true;
      if (header["type"] != "itrf-bias") {
        fail = corekit::NewError("非法文件数据类型");
        return false;
      }
      const double gl = header.Float64ByName("gridlng", 0), gb = header.Float64ByName("gridlat", 0);
      if (head == 1) {
        if (gl == 0 || gb == 0) {
          fail = corekit::NewError("没有指定grid-lng和grid-lat配置");
          return false;
        }
        type.gridOp = {header.Float64ByName("startlat", 0), header.Float64ByName("startlng", 0), gb, gl};
      } else if (gl != type.gridOp.GridLng || gb != type.gridOp.GridLat) {
        fail = corekit::NewError("配置不匹配");
        return false;
      }
      return true;  // the line that ends the header is not data
    }
    const auto fields = SplitFields(line);
    if (fields.size() < 5) return true;
    auto [lng, lat, h] = ParseNodeText(fields[1]);
    if (lng == 0 || lat == 0) return true;
    const std::string key = NodeKey(lng, lat);
    // Rows of one node share an entry: the first fixes its position and later ones add or replace
    // the deltas of their own code. Nodes already in the type stay when the new data does not name
    // them.
    auto [it, added] = type.lst.try_emplace(key);
    if (added) it->second = VrsITRFBiasItem{{key, lat, lng, h, {}}};
    const int64_t code = corekit::ParseInt64(fields[2], 10).value_or(0);
    if (code < 1 || code > 3) return true;
    std::array<double, 3> d{};
    for (size_t k = 0; k < 3 && 3 + k < fields.size(); ++k) {
      const auto v = corekit::ParseFloat64(fields[3 + k]);
      if (!v || !std::isfinite(*v)) {
        fail = corekit::Errorf("文件%s第%d行数据无法解析:%s", name, index + 1, fields[3 + k]);
        return false;
      }
      d[k] = *v;
    }
    // Written after all components have parsed. Each code owns three slots: dY of code 2 goes to
    // (2 - 1) * 3 + 1 = 4.
    for (size_t k = 0; k < 3; ++k) it->second.deltas[(code - 1) * 3 + k] = d[k];
    return true;
  });
  return fail;
}

std::optional<Xyz> InnerCalcuDeltaXyz(const BiasType& type, uint8_t code, double lng, double lat,
                                      utils::BytesBuilder* detail) {
  const auto corners = type.gridOp.FindNearest4Grid(lat, lng);
  if (detail) {
    detail->Appendf("f0 %.4f %.4f\r\n", corners[2].L, corners[2].B);
    detail->Appendf("f1 %.4f %.4f\r\n", corners[3].L, corners[3].B);
    detail->Appendf("t0 %.4f %.4f\r\n", corners[0].L, corners[0].B);
    detail->Appendf("t1 %.4f %.4f\r\n", corners[1].L, corners[1].B);
  }
  std::vector<const VrsITRFBiasItem*> found;
  std::vector<double> dis;
  for (const gis::BLPoint& c : corners) {
    auto it = type.lst.find(NodeKey(c.L, c.B));
    // The weights are worked out over the corners that exist, so a missing corner takes no share.
    if (it == type.lst.end()) continue;
    found.push_back(&it->second);
    dis.push_back(gis::CalcuDis(lng, lat, it->second.L, it->second.B));
  }
  if (found.empty()) return std::nullopt;
  const std::vector<double> w = gis::IdwWeights(dis);
  if (detail) {
    for (size_t i = 0; i < found.size(); ++i) detail->Appendf("%s %.4f\r\n", found[i]->Id, dis[i]);
  }
  // Code 0 leaves here, after the detail has received the corners and distances.
  if (code == 0) return std::nullopt;
  Xyz sum{};
  for (size_t i = 0; i < found.size(); ++i) {
    const Xyz d = found[i]->GetDeltaXyz(code);
    // With two nodes at equal distance, 0.02 in one and a zero component in the other, the sum is
    // 0.5 * 0.02 = 0.01. If no node counts, the result is a zero delta, not a missing one.
    if (d[0] == 0 || d[1] == 0 || d[2] == 0) continue;
    if (detail) detail->Appendf("%s %.4f %.4f %.4f\r\n", found[i]->Id, d[0], d[1], d[2]);
    for (int k = 0; k < 3; ++k) sum[k] += w[i] * d[k];
  }
  if (detail) detail->Appendf("delta %.4f %.4f %.4f\r\n", sum[0], sum[1], sum[2]);
  return sum;
}

}  // namespace itrf
