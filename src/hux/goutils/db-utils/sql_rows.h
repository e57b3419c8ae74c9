// Results of statements on the MySQL client: the rows of a query, copied
// out while the server sends them, and the counts of a write. A result is
// read when its statement ends, so it holds no server connection and stays
// readable after its pool closes. One thread at a time.
#pragma once

#include <any>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "corekit/error.h"
#include "corekit/time.h"

struct st_mysql_res;

namespace db_utils {

// What the client reports about a result column.
struct SqlColumnType {
  std::string Name;
  std::string DatabaseTypeName;  // "VARCHAR", "INT", "UNSIGNED BIGINT", "DATETIME", ...
  int64_t Length = 0;
  int64_t Decimals = 0;
  bool Nullable = true;
};

class SqlRows;
using SqlRowsPtr = std::unique_ptr<SqlRows>;

class SqlRows {
 public:
  // A statement without a result set: no columns, no rows.
  SqlRows() = default;
  // Copies the rows of a result still being read from the server
  // (mysql_use_result), at most maxRows of them (0: any number) and at
  // most maxBytes bytes of values (0: any), counted row by row as they
  // arrive, so that a result of any size costs no more than its bounds.
  // Date and time columns become times in loc when parseTime is set.
  // AtEnd tells whether that was all of it, OverBytes whether the byte
  // bound stopped it; if not at the end, the caller must first end the
  // statement on the server or cut the connection, or freeing would read
  // the rest. Call Adopt, then FreeResult.
  static SqlRowsPtr Adopt(st_mysql_res* res, bool parseTime, const corekit::Zone& loc, int64_t maxRows,
                          int64_t maxBytes);
  bool AtEnd() const { return atEnd_; }
  bool OverBytes() const { return overBytes_; }
  // Reads and drops what is left of the result, up to maxBytes bytes of
  // values; true when its end came within them.
  bool DropRest(int64_t maxBytes);
  void FreeResult() { res_.reset(); }
  ~SqlRows();
  SqlRows(const SqlRows&) = delete;
  SqlRows& operator=(const SqlRows&) = delete;

  const std::vector<std::string>& Columns() const { return columns_; }
  // The rows copied.
  int64_t RowCount() const { return static_cast<int64_t>(copied_.size()); }
  const std::vector<SqlColumnType>& ColumnTypes() const { return types_; }
  // Moves to the next row; false at the end or once closed.
  bool Next();
  // Back before the first row: a reader may measure the rows, then read.
  void Rewind() { nextCopied_ = 0; }
  // The current row: none for NULL, corekit::Bytes for every other value,
  // or corekit::Time for date and time columns under parseTime (the zero
  // time for zero dates).
  const std::vector<std::any>& Values() const { return values_; }
  // Moves to the next row without making its values: a reader that only
  // copies the bytes out pays for no value per column. Values() is then
  // not that row's; IsNull, Text and Value are.
  bool NextRaw();
  bool IsNull(size_t column) const { return row_[column] == nullptr; }
  // The column's bytes as the client delivered them; "" for NULL.
  std::string_view Text(size_t column) const;
  // A date or time column under parseTime.
  bool IsTime(size_t column) const { return isTime_[column]; }
  // The column's value as Values() gives it.
  std::any Value(size_t column) const;
  // The error that ended the walk, if any.
  corekit::Error Err() const { return err_; }
  void Close();

 private:
  struct ResFree {
    void operator()(st_mysql_res* res) const;
  };
  std::unique_ptr<st_mysql_res, ResFree> res_;
  bool parseTime_ = false;
  corekit::Zone loc_;
  SqlRows(st_mysql_res* res, bool parseTime, const corekit::Zone& loc);
  std::vector<std::string> columns_;
  std::vector<SqlColumnType> types_;
  std::vector<bool> isTime_;
  std::vector<std::any> values_;
  struct CopiedRow {
    std::string bytes;  // the values one after the other
    std::vector<unsigned long> lengths;
    std::vector<bool> nulls;
  };
  std::vector<CopiedRow> copied_;  // the rows of the result
  size_t nextCopied_ = 0;
  std::vector<char*> cells_;  // the current copied row's values, in its bytes
  bool atEnd_ = true;
  bool overBytes_ = false;
  char** row_ = nullptr;                   // the client's current row
  const unsigned long* lengths_ = nullptr;  // its byte counts
  corekit::Error err_;
};

struct SqlResult {
  int64_t rowsAffected = 0;
  int64_t lastInsertId = 0;
  std::pair<int64_t, corekit::Error> RowsAffected() const { return {rowsAffected, {}}; }
  std::pair<int64_t, corekit::Error> LastInsertId() const { return {lastInsertId, {}}; }
};

}  // namespace db_utils
