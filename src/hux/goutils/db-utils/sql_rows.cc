/*
 * Copies a bounded part of a MySQL result into memory and then serves it row by row, as raw text
 * or as typed values. Adopt takes the result over, describes its columns and copies rows until the
 * result ends, maxRows is reached or maxBytes is passed. From then on NextRaw and Next read only
 * the copies, while DropRest goes on fetching from the result itself. Text and Value look at the
 * row NextRaw last selected, so a successful NextRaw or Next has to come first.
 */
#include "hux/goutils/db-utils/sql_rows.h"

#include <mysql.h>

#include <cstdio>

#include "corekit/bytes.h"

namespace db_utils {
namespace {

// BLOB and TEXT columns share their type codes, as do BINARY and CHAR; only the character set
// number tells them apart.
bool IsBinaryField(const MYSQL_FIELD& f) { return f.charsetnr == 63; }

std::string TypeName(const MYSQL_FIELD& f) {
  const bool unsig = (f.flags & UNSIGNED_FLAG) != 0;
  auto num = [&](const char* name) { return std::string(unsig ? "UNSIGNED " : "") + name; };
  switch (f.type) {
    case MYSQL_TYPE_BIT: return "BIT";
    case MYSQL_TYPE_TINY: return num("TINYINT");
    case MYSQL_TYPE_SHORT: return num("SMALLINT");
    case MYSQL_TYPE_INT24: return num("MEDIUMINT");
    case MYSQL_TYPE_LONG: return num("INT");
    case MYSQL_TYPE_LONGLONG: return num("BIGINT");
    case MYSQL_TYPE_FLOAT: return "FLOAT";
    case MYSQL_TYPE_DOUBLE: return "DOUBLE";
    case MYSQL_TYPE_DECIMAL:
    case MYSQL_TYPE_NEWDECIMAL: return "DECIMAL";
    case MYSQL_TYPE_DATE:
    case MYSQL_TYPE_NEWDATE: return "DATE";
    case MYSQL_TYPE_DATETIME: return "DATETIME";
    case MYSQL_TYPE_TIMESTAMP: return "TIMESTAMP";
    case MYSQL_TYPE_TIME: return "TIME";
    case MYSQL_TYPE_YEAR: return "YEAR";
    case MYSQL_TYPE_JSON: return "JSON";
    case MYSQL_TYPE_ENUM: return "ENUM";
    case MYSQL_TYPE_SET: return "SET";
    case MYSQL_TYPE_GEOMETRY: return "GEOMETRY";
    case MYSQL_TYPE_NULL: return "NULL";
    case MYSQL_TYPE_STRING:
      // ENUM and SET columns arrive with the string type code, so their flags must be tested
      // before the choice between BINARY and CHAR.
      if (f.flags & ENUM_FLAG) return "ENUM";
      if (f.flags & SET_FLAG) return "SET";
      return IsBinaryField(f) ? "BINARY" : "CHAR";
    case MYSQL_TYPE_VARCHAR:
    case MYSQL_TYPE_VAR_STRING: return IsBinaryField(f) ? "VARBINARY" : "VARCHAR";
    case MYSQL_TYPE_TINY_BLOB:
    case MYSQL_TYPE_MEDIUM_BLOB:
    case MYSQL_TYPE_LONG_BLOB:
    case MYSQL_TYPE_BLOB: return IsBinaryField(f) ? "BLOB" : "TEXT";
    default: return "";
  }
}

// TIME is left out: its text has no date, so such a cell stays bytes.
bool IsTimeType(enum_field_types t) {
  return t == MYSQL_TYPE_DATE || t == MYSQL_TYPE_NEWDATE || t == MYSQL_TYPE_DATETIME || t == MYSQL_TYPE_TIMESTAMP;
}

// "yyyy-mm-dd[ hh:mi:ss[.ffffff]]"; zero dates give the zero time; text of
// another shape stays bytes.
std::any ParseTimeText(std::string_view s, const corekit::Zone& loc) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0;
  char frac[16] = {};
  const std::string text(s);
  const int n = std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d.%9[0-9]", &y, &mo, &d, &h, &mi, &sec, frac);
  // Three fields are a bare date, six a date and time, seven one with a fraction. "2024-01-02
  // 03:04" gives five and stays bytes.
  if (n != 3 && n < 6) return corekit::Bytes(s);
  if (y == 0 && mo == 0 && d == 0) return corekit::Time();
  int64_t nano = 0;
  int digits = 0;
  for (const char* p = frac; *p && digits < 9; ++p, ++digits) nano = nano * 10 + (*p - '0');
  // Pads the fraction to nanoseconds: ".120" is read as 120 with three digits, and six more zeros
  // make 120000000.
  for (; digits < 9; ++digits) nano *= 10;
  return corekit::Time::Date(y, mo, d, h, mi, sec, nano, loc);
}

}  // namespace

void SqlRows::ResFree::operator()(st_mysql_res* res) const { mysql_free_result(res); }

SqlRowsPtr SqlRows::Adopt(st_mysql_res* res, bool parseTime, const corekit::Zone& loc, int64_t maxRows,
                          int64_t maxBytes) {
  // The result is owned from here on, so every return path leaves its release to the SqlRows.
  SqlRowsPtr rows(new SqlRows(res, parseTime, loc));
  rows->atEnd_ = false;
  const size_t n = rows->columns_.size();
  int64_t bytes = 0;
  while (maxRows <= 0 || static_cast<int64_t>(rows->copied_.size()) < maxRows) {
    MYSQL_ROW row = mysql_fetch_row(res);
    if (row == nullptr) {
      rows->atEnd_ = true;
      break;
    }
    const unsigned long* lengths = mysql_fetch_lengths(res);
    int64_t rowBytes = 0;
    for (size_t i = 0; i < n; i++) rowBytes += static_cast<int64_t>(lengths[i]);
    bytes += rowBytes;
    // The check comes before the copy, so the row that passes the bound is never stored. With
    // maxBytes 100000 and rows of 1000 bytes, 100 rows are kept and the 101st sets overBytes_. The
    // early return leaves atEnd_ false.
    if (maxBytes > 0 && bytes > maxBytes) {
      rows->overBytes_ = true;
      return rows;
    }
    CopiedRow& c = rows->copied_.emplace_back();
    c.lengths.assign(lengths, lengths + n);
    c.bytes.reserve(static_cast<size_t>(rowBytes));
    for (size_t i = 0; i < n; i++) {
      // A NULL and an empty string both have length 0, so nullness is recorded separately.
      c.nulls.push_back(row[i] == nullptr);
      if (row[i] != nullptr) c.bytes.append(row[i], lengths[i]);
    }
  }
  // A result of exactly maxRows rows is whole: its end comes next.
  if (!rows->atEnd_ && mysql_fetch_row(res) == nullptr) rows->atEnd_ = true;
  return rows;
}

// True when the end was reached. The bound is tested between rows, so the last row read may pass
// it: with maxBytes 100 and rows of 60 bytes, two rows are read before it gives up.
bool SqlRows::DropRest(int64_t maxBytes) {
  if (!res_) return true;
  const size_t n = columns_.size();
  for (int64_t bytes = 0; bytes <= maxBytes;) {
    if (mysql_fetch_row(res_.get()) == nullptr) return true;
    const unsigned long* lengths = mysql_fetch_lengths(res_.get());
    for (size_t i = 0; i < n; i++) bytes += static_cast<int64_t>(lengths[i]);
  }
  return false;
}

SqlRows::SqlRows(st_mysql_res* res, bool parseTime, const corekit::Zone& loc)
    : res_(res), parseTime_(parseTime), loc_(loc) {
  const unsigned n = mysql_num_fields(res);
  const MYSQL_FIELD* fields = mysql_fetch_fields(res);
  for (unsigned i = 0; i < n; i++) {
    const MYSQL_FIELD& f = fields[i];
    columns_.emplace_back(f.name, f.name_length);
    types_.push_back({columns_.back(), TypeName(f), static_cast<int64_t>(f.length), static_cast<int64_t>(f.decimals),
                      (f.flags & NOT_NULL_FLAG) == 0});
    // Decided once per column; without parseTime no column is converted and dates stay bytes.
    isTime_.push_back(parseTime_ && IsTimeType(f.type));
  }
}

SqlRows::~SqlRows() = default;

bool SqlRows::NextRaw() {
  if (nextCopied_ >= copied_.size()) return false;
  CopiedRow& c = copied_[nextCopied_++];
  cells_.assign(c.lengths.size(), nullptr);
  size_t at = 0;
  for (size_t i = 0; i < cells_.size(); i++) {
    if (c.nulls[i]) continue;
    // The cells lie back to back with no terminator, so each needs its length. For "7", NULL, "ab"
    // the bytes are "7ab" and the cells start at 0, nowhere and 1.
    cells_[i] = c.bytes.data() + at;
    at += c.lengths[i];
  }
  row_ = cells_.data();
  lengths_ = c.lengths.data();
  return true;
}

// NULL and an empty string both give an empty view. The view points into the copied row, so it
// must not be used after Close.
std::string_view SqlRows::Text(size_t column) const {
  return row_[column] == nullptr ? std::string_view() : std::string_view(row_[column], lengths_[column]);
}

std::any SqlRows::Value(size_t column) const {
  if (row_[column] == nullptr) return std::any();
  const std::string_view v = Text(column);
  return isTime_[column] ? ParseTimeText(v, loc_) : std::any(corekit::Bytes(v));
}

bool SqlRows::Next() {
  if (!NextRaw()) {
    // Past the last row the values are emptied, so the previous row's do not linger.
    values_.clear();
    return false;
  }
  values_.assign(columns_.size(), std::any());
  for (size_t i = 0; i < columns_.size(); i++) values_[i] = Value(i);
  return true;
}

void SqlRows::Close() {
  res_.reset();
  copied_.clear();
  nextCopied_ = 0;
  row_ = nullptr;
  values_.clear();
}

}  // namespace db_utils
