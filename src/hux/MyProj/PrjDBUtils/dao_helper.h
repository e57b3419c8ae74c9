// DAOHelper: the table access object. One object reaches one datasource
// (optionally under another database name) through one connection handle
// (db_utils/db_conn.h), turns JSON records into INSERT, UPDATE and DELETE
// statements on a table, packs query rows into JSON values, and backs
// tables up into the backup text and restores them.
//
// Callers make one per use (NewDAOHelper, NewDAOHelperEx), set its fields,
// use it on one thread and Close it; destruction closes it too. Names that
// reach a statement from records, key lists, tables and backup texts are
// checked as identifiers first ("非法的表名[%s]", "非法的字段名[%s]").
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corekit/args.h"
#include "corekit/error.h"
#include "hux/MyProj/PrjDBUtils/rows_json.h"
#include "hux/MyProj/wrapper/super_value.h"
#include "hux/goutils/db-utils/db_conn.h"
#include "hux/goutils/db-utils/db_helper.h"
#include "hux/goutils/db-utils/rec_update_builder.h"
#include "hux/goutils/db-utils/sql_builder.h"
#include "hux/goutils/utils/sync_map_group.h"
#include "qvsvalue/field_table.h"

namespace PrjDBUtils {

class DAOHelper;
using db_utils::ExecResult;

// What AfterUpdateFuncEx is told after a successful write; it may replace
// SQL and set Err.
struct DaoUpdateRecord {
  DAOHelper* Sender = nullptr;
  wrapper::SuperValue Data;
  std::string UpdateTable;
  int64_t Uptype = 0;  // 1 update, 2 insert
  int64_t Upcnt = 0;
  std::string SQL;
  corekit::Error Err;
};

class DAOHelper {
 public:
  // Answers false to stop an operation, which then returns (0, "", none).
  using HandleCheck = std::function<bool(db_utils::DBConn& conn)>;
  using BeforeExecute = std::function<bool(db_utils::DBConn& conn, db_utils::RecUpdateUpbuilder& b)>;
  using BuildCallback = std::function<void(db_utils::DBConn& conn, int kind, db_utils::RecUpdateUpbuilder& b)>;
  using BuilderCallback = std::function<void(db_utils::RecUpdateUpbuilder& b)>;
  using BatchBuildCallback =
      std::function<bool(db_utils::RecUpdateUpbuilder& b, int kind, const wrapper::SuperValue& rec)>;
  using AfterUpdate = std::function<void(DAOHelper& dao, const wrapper::SuperValue& rec, int64_t kind, int64_t rows,
                                         const std::string& sql, const corekit::Error& err)>;
  using AfterUpdateEx = std::function<void(DaoUpdateRecord& up)>;
  using ParamFunc = std::function<std::pair<bool, std::any>(const std::string& name)>;
  using TargetFactory = std::function<wrapper::SuperValue()>;
  using TextSource = std::function<std::string()>;
  using BuilderFunc = std::function<void(db_utils::SQLBuilder& b)>;
  using SearchFunc = std::function<void(db_utils::SQLBuilder& b, const std::string& text)>;
  using PagingSource = std::function<std::pair<int64_t, int64_t>()>;
  using RewriteKind = std::function<void(std::string& sql, int kind)>;  // kind 1 count, 0 list
  using Rewrite = std::function<void(std::string& sql)>;
  using TotalFunc = std::function<void(int64_t total)>;
  using ErrFunc = std::function<void(const corekit::Error& err)>;
  using StmtErrFunc = std::function<bool(const std::string& text, const corekit::Error& err)>;
  using ColumnCheck = std::function<bool(DAOHelper& dao, const Columns& columns)>;

  DAOHelper() = default;
  ~DAOHelper();
  DAOHelper(const DAOHelper&) = delete;
  DAOHelper& operator=(const DAOHelper&) = delete;

  // --- connection handle (dao_helper.cc) ---
  // Opens the handle when none is held or the datasource was reset since.
  corekit::Error PrepareDBConn();
  // Ends the handle's transaction (commit unless its last statement
  // failed) and closes it; its cap token goes back.
  corekit::Error Close();

  // --- configuration ---
  // member, column, ...: an odd count raises corekit::Panic("kv Pairs
  // 长度必须是双数").
  DAOHelper& ConfKeyMap(const corekit::Args& pairs);
  // "member=column;..."
  DAOHelper& ConfigKeyMapEx(std::string_view text);
  // The whitelist with ";" after it and after the key fields; "" clears it.
  void ConfigFields(std::string_view fields);
  std::pair<bool, std::any> GetParamVal(const std::string& name) const;
  void ResetForUpdate() {}

  // --- single-record writes (dao_write.cc): (rows, statement, error) ---
  ExecResult InsertEx2(const wrapper::SuperValue& rec, std::string_view table, std::string_view ignore,
                       const HandleCheck& check, const BeforeExecute& before);
  ExecResult InsertEx(const wrapper::SuperValue& rec, std::string_view ignore, const HandleCheck& check,
                      const BeforeExecute& before);
  ExecResult Insert(const wrapper::SuperValue& rec, std::string_view ignore, const BeforeExecute& before);
  ExecResult UpdateEx2(const wrapper::SuperValue& rec, std::string_view table, std::string_view keys,
                       std::string_view ignore, const HandleCheck& check, const BeforeExecute& before);
  ExecResult UpdateEx(const wrapper::SuperValue& rec, std::string_view ignore, const HandleCheck& check,
                      const BeforeExecute& before);
  ExecResult InsertOrUpdateEx2(const wrapper::SuperValue& rec, std::string_view table, std::string_view keys,
                               std::string_view upIgnore, std::string_view insIgnore, const BuildCallback& build);
  ExecResult InsertOrUpdateEx(const wrapper::SuperValue& rec, const BuildCallback& build);
  ExecResult InsertOrUpdate(const wrapper::SuperValue& rec, std::string_view upIgnore, std::string_view ignore,
                            const HandleCheck& check, const BeforeExecute& before);
  ExecResult DeleteEx2(const wrapper::SuperValue& rec, std::string_view table, std::string_view keys,
                       const BuilderCallback& cb);
  ExecResult Delete(const wrapper::SuperValue& rec, std::string_view keys, const BuilderCallback& cb);

  // --- batches and plain statements (dao_batch.cc) ---
  // kind 0 takes each record's "__uptype" (1 update, 2 insert, else probe).
  ExecResult BatchUpdate(const wrapper::SuperValue& list, std::string_view table, std::string_view keys,
                         std::string_view upIgnore, std::string_view insIgnore, int64_t kind,
                         const BatchBuildCallback& build);
  ExecResult BatchUpdateEx(const wrapper::SuperValue& list, std::string_view ignore, int64_t kind,
                           const BatchBuildCallback& build);
  // "table", "keyfields", "fields", "ignoreupfields", "ignoreerr", "trans",
  // "list"; each record's "____upflag" (1 insert, 2 update, else probe) is
  // removed from it. With "trans" 1, a transaction that cannot begin (also
  // because the handle already has one) fails the call before any record.
  ExecResult UpdateBatch(const wrapper::SuperValue& params, const StmtErrFunc& onErr);
  ExecResult ExecSQL(std::string_view sql);
  ExecResult ExecuteBatchSQL(const std::vector<std::string>& sqls);

  // --- queries into JSON values (dao_query.cc): (count, error) ---
  std::pair<int64_t, corekit::Error> ListEx(std::string_view sql, const TargetFactory& target,
                                            const TPreProcessRecCB& pre);
  bool List(std::string_view sql, const TargetFactory& target, const ErrFunc& onErr, const TPreProcessRecCB& pre);
  std::pair<int64_t, corekit::Error> FirstRecordAsJSON(std::string_view sql, const TargetFactory& target,
                                                       const TPreProcessRecCB& pre);
  // (count, statement, error)
  ExecResult QueryCustomEx(const TextSource& countText, const TextSource& listText, const TPreProcessRecCB& pre,
                           const RewriteKind& rewrite, const TargetFactory& target, const TotalFunc& total);
  std::pair<int64_t, corekit::Error> QueryData(std::string_view sql, const wrapper::SuperValue& target,
                                               const TPreProcessRecCB& pre);
  ExecResult QueryCustom(const TextSource& countHead, const BuilderFunc& fields, const BuilderFunc& cond,
                         const BuilderFunc& order, const PagingSource& paging, const TPreProcessRecCB& pre,
                         const Rewrite& rewrite, const TargetFactory& target, const TotalFunc& total);
  ExecResult QueryEx(const TextSource& countHead, const BuilderFunc& fields, const BuilderFunc& cond,
                     const PagingSource& paging, const TPreProcessRecCB& pre, const TargetFactory& target,
                     const TotalFunc& total);
  // Request "recid", "recfield", "searchval", "reqcnt", "posi", "num"; the
  // reply gets "cnt" and "list". A negative "posi" or "num" reads as 0, and
  // no page (here or in QueryCustom) asks for more than MaxPackageRowCount
  // rows.
  ExecResult QueryOrderby(const wrapper::SuperValue& req, wrapper::SuperValue& reply, const TextSource& countHead,
                          const BuilderFunc& fields, const SearchFunc& search, const BuilderFunc& cond,
                          const BuilderFunc& order, const TPreProcessRecCB& pre);
  ExecResult Query(const wrapper::SuperValue& req, wrapper::SuperValue& reply, const TextSource& countHead,
                   const BuilderFunc& fields, const SearchFunc& search, const BuilderFunc& cond,
                   const TPreProcessRecCB& pre);
  std::pair<std::string, corekit::Error> GetFirstValAsString(std::string_view sql, std::string_view def,
                                                             const corekit::Args& args = {});
  std::pair<int64_t, corekit::Error> GetFirstValAsInt64(std::string_view sql, int64_t def,
                                                        const corekit::Args& args = {});
  std::pair<RowValues, corekit::Error> GetFirstRow(std::string_view sql, const corekit::Args& args = {});
  std::pair<int64_t, corekit::Error> RecordCount(std::string_view sql);
  // An error with the message when the statement has rows.
  corekit::Error AssertNoRecord(db_utils::DBConn& conn, std::string_view msg, std::string_view sql);
  std::pair<int64_t, corekit::Error> RangeRows(std::string_view sql, const db_utils::DBConn::RowFunc& fn);
  std::pair<int64_t, corekit::Error> RangeRowsEx(std::string_view sql, const db_utils::DBConn::RowFuncEx& fn);
  // Refreshes the map's objects (key(row) -> object) from the rows; with a
  // load flag field (tag type:"loadflag", int64_t) objects no row confirmed
  // are removed.
  template <qvsvalue::HasFieldTable R>
  corekit::Error ReloadPojoListMap(std::string_view sql, const std::function<std::shared_ptr<R>()>& create,
                                   const std::function<std::any(const RowValues& row)>& key,
                                   utils::GSyncMapGroup& objects);

  // --- table backup and restore (dao_backup.cc) ---
  // The statement's error, or "备份表[%s]写入失败" when the writer fails
  // (the text written so far is no complete backup).
  corekit::Error BackupTable(std::ostream& w, std::string_view table, std::string_view keyfields);
  // (rows written, last write error). A line longer than kMaxRestoreLine
  // ends the restore with "备份行超过%d字节".
  std::pair<int64_t, corekit::Error> RestoreTable(std::istream& r, const ColumnCheck& check,
                                                  const StmtErrFunc& onErr);

  // Fields in their documented order; callers set them directly.
  std::string connid;
  std::string datasourceid;
  std::string repl_db_name;
  std::string Keyfields;
  std::string Updatetable;
  std::string IngoreInsertFields;
  std::string IngoreUpdateFields;
  std::string FieldPrefix;
  std::string FieldSuffix;
  bool QueryPackLowerFieldName = true;
  // member name -> column name; made by the first mapping: most objects
  // have none, and an empty map is a large block to make for each one.
  std::unique_ptr<utils::GSyncMapGroup> KeyFieldMap;
  int64_t MaxPackageRowCount = 0;
  db_utils::RecUpdateUpbuilder::SetValueHook OnRecUpSetValue;
  db_utils::RecUpdateUpbuilder::ConvertHook OnConvertSQLValueFunc;
  ParamFunc OnGetParamFunc;
  AfterUpdateEx AfterUpdateFuncEx;
  AfterUpdate AfterUpdateFunc;
  std::vector<std::string> TableColumns;
  std::string Fields;
  std::string DriverName;
  db_utils::DBConnPtr DBConn;

 private:
  using Action = std::function<ExecResult(db_utils::DBConn& conn, db_utils::RecUpdateUpbuilder* b)>;
  // The common path of every record write.
  ExecResult innerRecActionEx(const wrapper::SuperValue& rec, std::string_view table, std::string_view ignore,
                              const HandleCheck& check, const BeforeExecute& before, const Action& action);
  // Tells the callbacks of a write of the given kind; returns what the
  // caller reports.
  ExecResult notifyUpdate(DaoUpdateRecord& up, const wrapper::SuperValue& rec, int64_t kind, ExecResult r);
  DaoUpdateRecord newUpdateRecord(std::string_view table);
  // Opens the handle only when none is held.
  corekit::Error checkDBConn();
  utils::GSyncMapGroup& keyFieldMap();
  // A query builder whose literals are escaped for the handle's dialect.
  db_utils::SQLBuilder sqlBuilder() const;
  // A page's row count bounded by MaxPackageRowCount: a longer page could
  // never be packed.
  int64_t pageRows(int64_t n) const;
  // Joins the condition builder into the statement builder.
  static void joinCondition(db_utils::SQLBuilder& stmt, const db_utils::SQLBuilder& cond, bool honourCondWhere);
  std::pair<db_utils::SqlValue, corekit::Error> firstValue(db_utils::SQLBuilder& stmt, const Rewrite& rewrite,
                                                           std::string& sql);
};
using DAOHelperPtr = std::unique_ptr<DAOHelper>;

// The longest line RestoreTable reads, in bytes (the server's default
// packet limit: a longer row could not be written anyway).
inline constexpr int64_t kMaxRestoreLine = 16 << 20;

// connid "%s-%s" of datasource and database name; at most 3000 packed rows.
DAOHelperPtr NewDAOHelperEx(std::string_view datasourceid, std::string_view dbname);
// connid the datasource id; at most 20000 packed rows.
DAOHelperPtr NewDAOHelper(std::string_view datasourceid);

// Checks the names of the members of the record's control object ("__insert"
// or "__update") and sets them on the builder; none are set when a name is
// refused.
corekit::Error SetControlMembers(db_utils::RecUpdateUpbuilder& b, const wrapper::SuperValue& rec,
                                 std::string_view control);

template <qvsvalue::HasFieldTable R>
corekit::Error DAOHelper::ReloadPojoListMap(std::string_view sql, const std::function<std::shared_ptr<R>()>& create,
                                            const std::function<std::any(const RowValues& row)>& key,
                                            utils::GSyncMapGroup& objects) {
  int64_t R::*flag = nullptr;
  qvsvalue::ForEachField<R>([&](const auto& d) {
    using M = typename std::remove_cvref_t<decltype(d)>::Member;
    if constexpr (std::is_same_v<M, int64_t>) {
      if (qvsvalue::TagValue(d.tag, "type") == "loadflag") {
        flag = d.member;
        return true;
      }
    }
    return false;
  });
  auto each = [&](const std::function<void(R&)>& fn) {
    objects.Range([&](const std::any&, const std::any& v) {
      if (auto* p = std::any_cast<std::shared_ptr<R>>(&v)) fn(**p);
      return true;
    });
  };
  if (flag) each([&](R& r) { r.*flag = -1; });
  auto [n, err] = RangeRowsEx(sql, [&](int64_t, const RowValues& row, const Columns& columns, const corekit::Error&) {
    std::any stored = objects.LoadOrStoreFunc(key(row), [&] { return std::any(create()); }, nullptr);
    if (auto* p = std::any_cast<std::shared_ptr<R>>(&stored)) {
      db_utils::AssignObjFromRec(p->get(), row, columns);
      if (flag) (**p).*flag = 0;
    }
    return true;
  });
  if (err) return err;
  if (flag) {
    objects.Range([&](const std::any& k, const std::any& v) {
      auto* p = std::any_cast<std::shared_ptr<R>>(&v);
      if (p && (**p).*flag == -1) objects.Remove(k);
      return true;
    });
  }
  return {};
}

}  // namespace PrjDBUtils
