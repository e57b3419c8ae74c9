#include "pkg/dem/s2_value_table.h"

#include <cmath>

#include "corekit/files.h"
#include "corekit/format.h"
#include "corekit/text_convert.h"
#include "corekit/text_trim.h"

namespace dem {

S2ValueRow StrTo3FloatList(std::string_view raw, double invalidV, int64_t valIndex) {
  S2ValueRow row;
  const std::string line = corekit::Trim(raw);
  if (line.empty() || line[0] == '#') return row;
  const size_t comma = line.find(',');
  if (comma == std::string::npos) return row;
  row.id = line.substr(0, comma);
  std::string_view rest = std::string_view(line).substr(comma + 1);
  std::vector<double> fields;
  while (fields.size() < 4) {
    const size_t p = fields.size() == 3 ? std::string_view::npos : rest.find(',');
    fields.push_back(corekit::ParseFloat64(rest.substr(0, p)).value_or(invalidV));
    if (p == std::string_view::npos) break;
    rest.remove_prefix(p + 1);
  }
  if (fields.size() < 3 || fields[0] == invalidV || fields[1] == invalidV) return row;
  // A position off the globe would still land in some S2 cell.
  if (!(std::fabs(fields[0]) <= 90 && std::fabs(fields[1]) <= 180)) return row;
  row.lat = fields[0];
  row.lng = fields[1];
  row.values.assign(fields.begin() + 2, fields.end());
  if (valIndex == -1) {
    for (double v : row.values) {
      if (v == invalidV) return row;
    }
  } else if (valIndex < 0 || valIndex >= static_cast<int64_t>(row.values.size()) || row.values[valIndex] == invalidV) {
    return row;
  }
  row.ok = true;
  return row;
}

std::tuple<std::shared_ptr<s2u::S2Interpose>, RowsRead, corekit::Error> ReadS2ValueTable(std::istream& in,
                                                                                         const std::string& name,
                                                                                         double invalidV,
                                                                                         int64_t valIndex) {
  auto table = std::make_shared<s2u::S2Interpose>();
  RowsRead rows;
  auto [n, err] = corekit::ReadPerLine(in, [&](int64_t, std::string_view line) {
    S2ValueRow row = StrTo3FloatList(line, invalidV, valIndex);
    if (row.ok) {
      table->AddCell(std::move(row.id), row.lat, row.lng, std::move(row.values));
      ++rows.taken;
    } else if (const std::string t = corekit::Trim(line); !t.empty() && t[0] != '#') {
      ++rows.dropped;
    }
    return true;
  });
  if (err) return {nullptr, rows, corekit::Errorf("%s: %s", name, err)};
  // An error page served in place of the table reads as no rows at all.
  if (rows.taken == 0) return {nullptr, rows, corekit::Errorf("%s: 没有可用的数据行", name)};
  return {table, rows, {}};
}

}  // namespace dem
