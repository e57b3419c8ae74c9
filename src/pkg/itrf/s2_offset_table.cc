/*
 * Parses the text line by line into one table per frame code, each made at its code's first row.
 * Lines with fewer than two commas are counted as dropped and do not stop the load.
 */
#include "pkg/itrf/s2_offset_table.h"

#include <vector>

#include "corekit/files.h"
#include "corekit/format.h"
#include "corekit/text_convert.h"
#include "corekit/text_trim.h"

namespace itrf {

std::tuple<S2OffsetTables, dem::RowsRead, corekit::Error> ReadS2OffsetTables(std::istream& in, const std::string& name,
                                                                            double invalidV) {
  S2OffsetTables tables;
  dem::RowsRead rows;
  auto [n, err] = corekit::ReadPerLine(in, [&](int64_t, std::string_view raw) {
    const std::string line = corekit::Trim(raw);
    if (line.empty() || line[0] == '#') return true;
    const size_t c1 = line.find(',');
    // Without the check, npos + 1 would wrap to 0 and the search would start at the line's
    // beginning.
    const size_t c2 = c1 == std::string::npos ? c1 : line.find(',', c1 + 1);
    if (c2 == std::string::npos) {
      ++rows.dropped;
      return true;
    }
    const std::string id = line.substr(0, c1);
    // In "114.0-30.0,3,1,1,1" the commas are at 10 and 12 and the dash at 5, giving longitude 114,
    // latitude 30 and code 3.
    const size_t dash = id.find('-');
    const double lng = corekit::ParseFloat64(corekit::Trim(std::string_view(id).substr(0, dash))).value_or(0);
    double lat = 0;
    if (dash != std::string::npos) {
      const std::string_view rest = std::string_view(id).substr(dash + 1);
      // A second dash starts the height, which is cut off here but stays in the id.
      lat = corekit::ParseFloat64(corekit::Trim(rest.substr(0, rest.find('-')))).value_or(0);
    }
    const auto code = static_cast<uint8_t>(corekit::StrToInt64Def(line.substr(c1 + 1, c2 - c1 - 1), 0));
    const auto d = corekit::StrTo3FloatList(std::string_view(line).substr(c2 + 1), ",", invalidV);
    auto& table = tables[code];
    if (!table) table = std::make_shared<s2u::S2Interpose>();
    table->AddCell(id, lat, lng, {d[0], d[1], d[2]});
    ++rows.taken;
    return true;
  });
  // The counts of the lines read so far are still returned.
  if (err) return {S2OffsetTables{}, rows, corekit::Errorf("%s: %s", name, err)};
  return {std::move(tables), rows, {}};
}

}  // namespace itrf
