// DBConn statement sequences, update-or-insert of one record, and the
// checks that create missing tables and columns.
#include "corekit/format.h"
#include "hux/goutils/db-utils/db_conn.h"
#include "hux/goutils/db-utils/sql_ident.h"

namespace db_utils {

// Runs the statements next supplies until it returns an empty one or one fails. last is the row
// count after a query and the affected rows after a write. Success returns the last of these with
// the last statement run; failure returns -1 with the failing statement.
ExecResult DBConn::ExecuteNextSQL(const NextSQLFunc& next) {
  int64_t last = 0;
  std::string lastSql;
  RowList rows;
  bool haveRows = false;
  for (int64_t step = 0;; step++) {
    // The list passed is the one of the latest query, even if writes ran since, and null until a
    // query has run. It is a local that the next query overwrites, so next must not keep the
    // pointer.
    auto [query, sql] = next(step, last, haveRows ? &rows : nullptr);
    if (sql.empty()) return {last, lastSql, {}};
    lastSql = sql;
    if (query) {
      // GetRowList also replaces lastRows, so after a sequence the handle holds the rows of its
      // latest successful query.
      auto [list, err] = GetRowList(sql);
      if (err) return {-1, sql, err};
      rows = std::move(list);
      haveRows = true;
      last = static_cast<int64_t>(rows.size());
    } else {
      auto [n, err] = ExecSql(sql);
      if (err) return {-1, sql, err};
      last = n;
    }
  }
}

// Drives ExecuteNextSQL through three steps: step 0 probes for the key, step 1 writes, step 2
// ends. With id=1 and no such row the probe leaves last at 0 and an insert follows; with one row
// last is 1 and an update follows.
UpOrInsertResult DBConn::ExecuteUpOrInsertByDBEx(RecUpdateUpbuilder& b, std::string_view keys,
                                                 std::string_view table) {
  int kind = 0;
  corekit::Error keyErr;
  ExecResult r = ExecuteNextSQL([&](int64_t step, int64_t last, const RowList*) -> std::pair<bool, std::string> {
    if (step == 0) {
      const std::string cond = b.BuildWhere(keys);
      if (cond.empty()) {
        // The callback can only answer with a statement, and an empty one ends the sequence as a
        // success. The error is carried out through keyErr instead.
        keyErr = corekit::NewError("需要指定更新主键的值");
        return {false, ""};
      }
      return {true, corekit::Sprintf("select 1 as id from %s where %s", table, cond)};
    }
    if (step == 1) {
      // Set before the write runs, so a failed write still reports its kind along with n -1; a
      // failed probe leaves 0.
      kind = last > 0 ? kBuildUpdate : kBuildInsert;
      return {false, kind == kBuildUpdate ? b.BuildUpdate(table, keys) : b.BuildInsert(table)};
    }
    return {false, ""};
  });
  if (keyErr) return {0, 0, "", keyErr};
  return {kind, r.n, r.sql, r.err};
}

ExecResult DBConn::ExecuteUpOrInsertByDB(RecUpdateUpbuilder& b, std::string_view keys, std::string_view table) {
  UpOrInsertResult r = ExecuteUpOrInsertByDBEx(b, keys, table);
  return {r.n, r.sql, r.err};
}

ExecResult DBConn::ExecuteUpOrInsertByRecUp(RecUpdateUpbuilder& b) {
  return ExecuteUpOrInsertByDB(b, b.KeyFields, b.Uptablename);
}

// Every failure of the probe gives 0, a lost connection included. Callers must pass the error to
// IsDBError before they take 0 for a missing table.
std::pair<int, corekit::Error> DBConn::CheckTableIsExists(std::string_view table) {
  if (auto err = CheckTableName(table)) return {0, err};
  auto [res, err] = Exec(corekit::Sprintf("select 1 from %s where 1=0", table));
  if (err) return {0, err};
  return {1, {}};
}

std::pair<std::string, corekit::Error> DBConn::CheckCreateTable2(std::string_view table, std::string_view script) {
  // Checked here although the probe checks it again: a refused name would come back from there as
  // an ordinary error and be taken for a missing table.
  if (auto err = CheckTableName(table)) return {"", err};
  auto [exists, err] = CheckTableIsExists(table);
  if (!err) return {"", {}};
  // A server that cannot be reached says nothing about the table, so the script is not run.
  if (IsDBError(err)) return {"", err};
  std::string text(script);
  const std::string_view mark = "$rep_table$";
  // The search resumes behind the inserted name, so inserted text is not scanned again. In "CREATE
  // TABLE $rep_table$" the mark is at 13; with table "t1" the search goes on at 15.
  for (size_t pos = text.find(mark); pos != std::string::npos; pos = text.find(mark, pos + table.size())) {
    text.replace(pos, mark.size(), table);
  }
  ExecResult r = ExecSqlsWithSpliter(text, ";");
  // 1050 is MySQL's code for a table that already exists, for instance one another client created
  // after the probe. The table is there, so this counts as success.
  if (r.err && r.err.Error().find("Error 1050") != std::string::npos) return {"", {}};
  if (r.err) return {r.sql, r.err};
  return {"", {}};
}

corekit::Error DBConn::CheckCreateTable(std::string_view table, std::string_view script) {
  return CheckCreateTable2(table, script).second;
}

corekit::Error DBConn::CheckTableFieldIsExists(std::string_view table, std::string_view field) {
  if (auto err = CheckTableName(table)) return err;
  if (auto err = CheckFieldName(field)) return err;
  return Exec(corekit::Sprintf("select %s from %s where 1=0", field, table)).second;
}

std::pair<std::string, corekit::Error> DBConn::CheckCreateTableField(std::string_view table, std::string_view field,
                                                                     std::string_view script) {
  corekit::Error err = CheckTableFieldIsExists(table, field);
  // Only a reported failure with valid names goes on to the script. The names are tested again
  // because a refused name also arrives as an error. If the column exists, err is empty and this
  // returns success.
  if (!err || IsDBError(err) || !IsSQLIdent(table) || !IsSQLIdent(field)) return {"", err};
  // The script runs as given, without replacing "$rep_table$". The last statement is returned on
  // success too, so only the error tells the outcome.
  ExecResult r = ExecSqlsWithSpliter(script, ";");
  return {r.sql, r.err};
}

std::pair<std::string, corekit::Error> DBConn::CheckCreateTableField2(std::string_view table, std::string_view field,
                                                                      std::string_view fieldType,
                                                                      std::string_view def, bool nullable,
                                                                      std::string_view after) {
  corekit::Error err = CheckTableFieldIsExists(table, field);
  if (!err || IsDBError(err) || !IsSQLIdent(table) || !IsSQLIdent(field)) return {"", err};
  // An empty after skips the check; otherwise it is a column name and must pass the same check as
  // field.
  if (!after.empty()) {
    if (auto nameErr = CheckFieldName(after)) return {"", nameErr};
  }
  const std::string sql = MakeAddFieldSQL(table, field, fieldType, def, nullable, after);
  auto [n, execErr] = ExecSql(sql);
  if (execErr) return {sql, execErr};
  return {"", {}};
}

}  // namespace db_utils
