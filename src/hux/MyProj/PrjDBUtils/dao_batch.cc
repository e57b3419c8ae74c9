// Batch writes of DAOHelper (lists of JSON records) and plain statements.
#include "corekit/text_trim.h"
#include "hux/MyProj/PrjDBUtils/dao_helper.h"
#include "hux/goutils/db-utils/sql_ident.h"

namespace PrjDBUtils {
namespace {

// Accepts the array itself or an object that holds it under "list".
wrapper::SuperValue RecordsOf(const wrapper::SuperValue& list) {
  return list.IsArray() ? list : list.ValueByName("list");
}

// Table and key names become part of the SQL text, so both are checked before a statement is
// built.
corekit::Error CheckNames(std::string_view table, std::string_view keys) {
  if (auto err = db_utils::CheckTableName(table)) return err;
  return db_utils::CheckFieldNames(keys);
}

}  // namespace

// Writes the records one at a time through innerRecActionEx and stops at the first error. It opens
// no transaction itself. The result adds up the row counts and carries the SQL of the last record
// handled; a list that is no array gives zero rows and no error.
ExecResult DAOHelper::BatchUpdate(const wrapper::SuperValue& list, std::string_view table, std::string_view keys,
                                  std::string_view upIgnore, std::string_view insIgnore, int64_t kind,
                                  const BatchBuildCallback& build) {
  if (table.empty()) return {0, "", corekit::NewError("请指定更新表名")};
  const wrapper::SuperValue records = RecordsOf(list);
  if (!records.IsArray()) return {0, "", {}};
  if (auto err = CheckNames(table, keys)) return {0, "", err};
  DaoUpdateRecord up = newUpdateRecord(table);
  ExecResult total;
  for (int64_t i = 0; i < records.Length(); i++) {
    const wrapper::SuperValue rec = records.ValueByIndex(i);
    ExecResult r = innerRecActionEx(
        rec, table, "", nullptr, nullptr,
        [&](db_utils::DBConn& conn, db_utils::RecUpdateUpbuilder* b) -> ExecResult {
          if (b == nullptr) return {0, "", {}};
          // A non-zero kind from the caller wins over the record's own "__uptype". A value that is
          // neither insert nor update falls through to update-or-insert below.
          const int64_t recKind = kind != 0 ? kind : rec.AsInt64("__uptype", 0);
          // The build hook below ignores what SetControlMembers returns, so a bad name has to be
          // reported here.
          db_utils::RecUpdateUpbuilder probe;  // refuses bad control member names before anything runs
          if (auto err = SetControlMembers(probe, rec, "__insert")) return {0, "", err};
          if (auto err = SetControlMembers(probe, rec, "__update")) return {0, "", err};
          // Runs when a statement is built, because on the update-or-insert path only then is it
          // known which of the two it is. The ignore list and control members are chosen by that
          // kind, and the caller's build runs last, on top of both. The hook holds references to
          // this pass's record and arguments, so b must not build with it after the pass ends.
          b->BeforeBuildFunc = [&](db_utils::RecUpdateUpbuilder& bb, int buildKind) {
            if (buildKind == db_utils::kBuildInsert) {
              bb.SetIgnoreInsertFields(insIgnore);
              SetControlMembers(bb, rec, "__insert");
            } else if (buildKind == db_utils::kBuildUpdate) {
              bb.SetIgnoreUpdateFields(upIgnore);
              SetControlMembers(bb, rec, "__update");
            }
            if (build) build(bb, buildKind, rec);
            return true;
          };
          if (recKind == db_utils::kBuildInsert) {
            const std::string sql = b->BuildInsert(table);
            auto [n, err] = conn.ExecSql(sql);
            return notifyUpdate(up, rec, db_utils::kBuildInsert, {n, sql, err});
          }
          if (recKind == db_utils::kBuildUpdate) {
            const std::string sql = b->BuildUpdate(table, keys);
            auto [n, err] = conn.ExecSql(sql);
            return notifyUpdate(up, rec, db_utils::kBuildUpdate, {n, sql, err});
          }
          db_utils::UpOrInsertResult u = conn.ExecuteUpOrInsertByDBEx(*b, keys, table);
          // Listeners get the kind that was really executed, not the one asked for.
          return notifyUpdate(up, rec, u.kind, {u.n, u.sql, u.err});
        });
    total.n += r.n;
    total.sql = r.sql;
    if (r.err) {
      total.err = r.err;
      break;
    }
  }
  return total;
}

// Uses the helper's own table and keys, and one ignore list for updates and inserts alike.
ExecResult DAOHelper::BatchUpdateEx(const wrapper::SuperValue& list, std::string_view ignore, int64_t kind,
                                    const BatchBuildCallback& build) {
  return BatchUpdate(list, Updatetable, Keyfields, ignore, ignore, kind, build);
}

// Members of params override the helper's own settings, which serve as defaults. If the second of
// three one-row records fails, a transaction ends with 0 rows, "ignoreerr" goes on and returns 2,
// and with neither the call stops and returns 1. The SQL is returned only with an error.
ExecResult DAOHelper::UpdateBatch(const wrapper::SuperValue& params, const StmtErrFunc& onErr) {
  if (auto err = PrepareDBConn()) return {0, "", err};
  const std::string table = params.StringByName("table", Updatetable);
  const std::string keys = params.StringByName("keyfields", Keyfields);
  ConfigFields(params.StringByName("fields", Fields));
  const std::string upIgnore = params.StringByName("ignoreupfields", IngoreUpdateFields);
  const bool ignoreErr = params.AsInt64("ignoreerr", 0) != 0;
  // Only the value 1 opens a transaction, whereas any non-zero "ignoreerr" counts.
  const bool trans = params.AsInt64("trans", 0) == 1;
  const wrapper::SuperValue records = params.ValueByName("list");
  if (!records) return {0, "", {}};
  if (auto err = CheckNames(table, keys)) return {0, "", err};
  // Outside a transaction a failing record would leave the earlier ones written.
  if (trans) {
    if (auto err = DBConn->BeginTrans()) return {0, "", err};
  }
  ExecResult kept;
  int64_t total = 0;
  for (int64_t i = 0; i < records.Length(); i++) {
    wrapper::SuperValue rec = records.ValueByIndex(i);
    // The flag is read first and then removed, so the record handed on to innerRecActionEx no
    // longer has it. 1 inserts, 2 updates by the keys, and anything else updates or inserts.
    const int64_t flag = rec.AsInt64("____upflag", 0);
    if (rec.IsObject()) rec.RemoveKey("____upflag");
    ExecResult r = innerRecActionEx(rec, table, "", nullptr, nullptr,
                                    [&](db_utils::DBConn& conn, db_utils::RecUpdateUpbuilder* b) -> ExecResult {
                                      if (b == nullptr) return {0, "", {}};
                                      std::string sql;
                                      if (flag == 1) {
                                        sql = b->BuildInsert(table);
                                      } else if (flag == 2) {
                                        sql = b->BuildUpdate(table, keys);
                                      } else {
                                        // ExecuteUpOrInsertByRecUp takes just the builder, so the
                                        // table and keys have to be set on it.
                                        b->KeyFields = keys;
                                        b->Uptablename = table;
                                        b->SetIgnoreUpdateFields(upIgnore);
                                        return conn.ExecuteUpOrInsertByRecUp(*b);
                                      }
                                      auto [n, err] = conn.ExecSql(sql);
                                      return {n, sql, err};
                                    });
    if (!r.err) {
      total += r.n;
      continue;
    }
    // Inside a transaction "ignoreerr" has no effect and onErr is not called: one failure ends the
    // batch.
    if (!trans && ignoreErr) {
      if (onErr) onErr(r.sql, r.err);
      continue;
    }
    // The rollback below undoes the earlier records, so they must not be counted.
    if (trans) total = 0;
    kept = r;
    break;
  }
  if (trans) {
    if (kept.err) {
      DBConn->RollBack();
    } else {
      DBConn->Commit();
    }
  }
  return {total, kept.err ? kept.sql : "", kept.err};
}

// Returns the affected rows with an empty SQL text, or -1 with the error; the statement is handed
// back only when it was run and failed.
ExecResult DAOHelper::ExecSQL(std::string_view sql) {
  if (auto err = PrepareDBConn()) return {-1, "", err};
  auto [n, err] = DBConn->ExecSql(sql);
  if (err) return {-1, std::string(sql), err};
  return {n, "", {}};
}

ExecResult DAOHelper::ExecuteBatchSQL(const std::vector<std::string>& sqls) {
  if (auto err = PrepareDBConn()) return {-1, "", err};
  return DBConn->ExecuteBatchSQL(sqls);
}

}  // namespace PrjDBUtils
