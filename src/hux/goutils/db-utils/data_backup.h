// DataBackup: the writer of the table backup text. Every line ends with CR
// LF; a section per table: the head line "table,keyfields" (key fields
// lower-cased), the column line (names lower-cased, joined by ","), one JSON
// array per row, and an empty line that the caller writes to end it.
// Write failures of the sink are not reported. One thread at a time.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "hux/goutils/db-utils/sql_value.h"

namespace db_utils {

class DataBackup {
 public:
  void ConfigWriter(std::ostream* w) { writer = w; }
  void WriteTable(std::string_view table, std::string_view keyfields, const std::vector<std::string>& columns);
  // "[" values "]": NULL null, one-byte 0/1 false/true, bytes and text as
  // escaped strings, integers in decimal, floats with six decimals, times
  // "yyyy-mm-dd hh:mi:ss" quoted ("" for the zero time).
  void WriteRow(const std::vector<SqlValue>& values);

 private:
  std::ostream* writer = nullptr;
};

}  // namespace db_utils
