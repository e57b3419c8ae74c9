// Single-record writes of DAOHelper: insert, update, insert-or-update and
// delete, each through the common record path and, for the writes, the
// after-update notifications.
#include "hux/MyProj/PrjDBUtils/dao_helper.h"
#include "hux/goutils/db-utils/sql_ident.h"

namespace PrjDBUtils {
namespace {

corekit::Error NoTable() { return corekit::NewError("请指定更新表名"); }
corekit::Error NoData() { return corekit::NewError("请指定更新的数据"); }

bool HasMembers(const wrapper::SuperValue& rec) {
  return rec.Val() != nullptr && (rec.IsObject() || rec.IsArray()) && rec.Length() > 0;
}

// The table and key names a write splices into its statements.
corekit::Error CheckNames(std::string_view table, std::string_view keys) {
  if (auto err = db_utils::CheckTableName(table)) return err;
  return db_utils::CheckFieldNames(keys);
}

db_utils::ExecResult Refused(const corekit::Error& err) { return {0, "", err}; }

}  // namespace

ExecResult DAOHelper::InsertEx2(const wrapper::SuperValue& rec, std::string_view table, std::string_view ignore,
                                const HandleCheck& check, const BeforeExecute& before) {
  if (table.empty()) return Refused(NoTable());
  if (!HasMembers(rec)) return Refused(NoData());
  if (auto err = CheckNames(table, "")) return Refused(err);
  DaoUpdateRecord up = newUpdateRecord(table);
  return innerRecActionEx(rec, table, ignore, check, before,
                          [&](db_utils::DBConn& conn, db_utils::RecUpdateUpbuilder* b) -> ExecResult {
                            b->SetIgnoreInsertFields(ignore);
                            if (auto err = SetControlMembers(*b, rec, "__insert")) return Refused(err);
                            const std::string sql = b->BuildInsert(table);
                            auto [n, err] = conn.ExecSql(sql);
                            return notifyUpdate(up, rec, db_utils::kBuildInsert, {n, sql, err});
                          });
}

ExecResult DAOHelper::InsertEx(const wrapper::SuperValue& rec, std::string_view ignore, const HandleCheck& check,
                               const BeforeExecute& before) {
  return InsertEx2(rec, Updatetable, ignore, check, before);
}

ExecResult DAOHelper::Insert(const wrapper::SuperValue& rec, std::string_view ignore, const BeforeExecute& before) {
  return InsertEx2(rec, Updatetable, ignore, nullptr, before);
}

ExecResult DAOHelper::UpdateEx2(const wrapper::SuperValue& rec, std::string_view table, std::string_view keys,
                                std::string_view ignore, const HandleCheck& check, const BeforeExecute& before) {
  if (table.empty()) return Refused(NoTable());
  if (!HasMembers(rec)) return Refused(NoData());
  if (auto err = CheckNames(table, keys)) return Refused(err);
  DaoUpdateRecord up = newUpdateRecord(table);
  return innerRecActionEx(rec, table, ignore, check, before,
                          [&](db_utils::DBConn& conn, db_utils::RecUpdateUpbuilder* b) -> ExecResult {
                            if (auto err = SetControlMembers(*b, rec, "__update")) return Refused(err);
                            const std::string sql = b->BuildUpdate(table, keys);
                            auto [n, err] = conn.ExecSql(sql);
                            return notifyUpdate(up, rec, db_utils::kBuildUpdate, {n, sql, err});
                          });
}

ExecResult DAOHelper::UpdateEx(const wrapper::SuperValue& rec, std::string_view ignore, const HandleCheck& check,
                               const BeforeExecute& before) {
  return UpdateEx2(rec, Updatetable, Keyfields, ignore, check, before);
}

ExecResult DAOHelper::InsertOrUpdateEx2(const wrapper::SuperValue& rec, std::string_view table,
                                        std::string_view keys, std::string_view upIgnore,
                                        std::string_view insIgnore, const BuildCallback& build) {
  if (table.empty()) return Refused(NoTable());
  if (!HasMembers(rec)) return Refused(NoData());
  if (auto err = CheckNames(table, keys)) return Refused(err);
  DaoUpdateRecord up = newUpdateRecord(table);
  return innerRecActionEx(rec, table, "", nullptr, nullptr,
                          [&](db_utils::DBConn& conn, db_utils::RecUpdateUpbuilder* b) -> ExecResult {
                            b->KeyFields = std::string(keys);
                            b->Uptablename = std::string(table);
                            if (!upIgnore.empty()) b->SetIgnoreUpdateFields(upIgnore);
                            b->SetIgnoreInsertFields(insIgnore);
                            b->BeforeBuildFunc = [&](db_utils::RecUpdateUpbuilder& bb, int kind) {
                              if (build) build(conn, kind, bb);
                              return true;
                            };
                            db_utils::UpOrInsertResult r = conn.ExecuteUpOrInsertByDBEx(*b, keys, table);
                            return notifyUpdate(up, rec, r.kind, {r.n, r.sql, r.err});
                          });
}

ExecResult DAOHelper::InsertOrUpdateEx(const wrapper::SuperValue& rec, const BuildCallback& build) {
  return InsertOrUpdateEx2(rec, Updatetable, Keyfields, IngoreUpdateFields, IngoreInsertFields, build);
}

ExecResult DAOHelper::InsertOrUpdate(const wrapper::SuperValue& rec, std::string_view upIgnore,
                                     std::string_view ignore, const HandleCheck& check,
                                     const BeforeExecute& before) {
  if (Updatetable.empty()) return Refused(NoTable());
  if (!HasMembers(rec)) return Refused(NoData());
  if (auto err = CheckNames(Updatetable, Keyfields)) return Refused(err);
  DaoUpdateRecord up = newUpdateRecord(Updatetable);
  return innerRecActionEx(
      rec, Updatetable, ignore, check, before,
      [&](db_utils::DBConn& conn, db_utils::RecUpdateUpbuilder* b) -> ExecResult {
        b->KeyFields = Keyfields;
        b->Uptablename = Updatetable;
        const std::string_view chosen = !upIgnore.empty() ? upIgnore : std::string_view(IngoreUpdateFields);
        if (!chosen.empty()) b->SetIgnoreUpdateFields(chosen);
        b->SetIgnoreInsertFields(IngoreInsertFields);
        db_utils::RecUpdateUpbuilder probe;  // refuses bad control member names before anything runs
        if (auto err = SetControlMembers(probe, rec, "__insert")) return Refused(err);
        if (auto err = SetControlMembers(probe, rec, "__update")) return Refused(err);
        b->BeforeBuildFunc = [&](db_utils::RecUpdateUpbuilder& bb, int kind) {
          SetControlMembers(bb, rec, kind == db_utils::kBuildInsert ? "__insert" : "__update");
          return true;
        };
        db_utils::UpOrInsertResult r = conn.ExecuteUpOrInsertByDBEx(*b, Keyfields, Updatetable);
        return notifyUpdate(up, rec, r.kind, {r.n, r.sql, r.err});
      });
}

ExecResult DAOHelper::DeleteEx2(const wrapper::SuperValue& rec, std::string_view table, std::string_view keys,
                                const BuilderCallback& cb) {
  if (!HasMembers(rec)) return Refused(NoData());
  if (auto err = CheckNames(table, keys)) return Refused(err);
  return innerRecActionEx(
      rec, "", "", nullptr,
      [&](db_utils::DBConn&, db_utils::RecUpdateUpbuilder& b) {
        if (cb) cb(b);
        return true;
      },
      [&](db_utils::DBConn& conn, db_utils::RecUpdateUpbuilder* b) -> ExecResult {
        const std::string sql = b->BuildDelete(table, keys);
        if (sql.empty()) return Refused(corekit::NewError("没有指定删除条件"));
        auto [n, err] = conn.ExecSql(sql);
        if (AfterUpdateFunc) AfterUpdateFunc(*this, rec, db_utils::kBuildDelete, n, sql, err);
        return {n, sql, err};
      });
}

ExecResult DAOHelper::Delete(const wrapper::SuperValue& rec, std::string_view keys, const BuilderCallback& cb) {
  return DeleteEx2(rec, Updatetable, keys, cb);
}

}  // namespace PrjDBUtils
