/*
 * Holds the connection handling, the configuration and the shared write path of DAOHelper. A
 * record write goes through innerRecActionEx, which opens the handle, turns the record's members
 * into builder values and passes the builder to the action that executes it; notifyUpdate then
 * tells the callbacks. Key map, whitelist and hooks are read during that pass, so they must be set
 * before the write. Close settles the open transaction and leaves the helper without a handle, and
 * the next PrepareDBConn fetches a new one.
 */
#include "hux/MyProj/PrjDBUtils/dao_helper.h"

#include "corekit/catch_panic.h"
#include "corekit/format.h"
#include "hux/MyProj/PrjDBUtils/datasource_list.h"
#include "hux/MyProj/PrjDBUtils/json_table_write.h"
#include "hux/goutils/db-utils/sql_ident.h"
#include "hux/goutils/utils/text_case.h"
#include "hux/goutils/utils/text_split.h"

namespace PrjDBUtils {
namespace {

// Ends a name list with ';' so that its last name can be looked up as "name;" like the others. An
// empty list becomes ";", which is why the lookups first test for a size above 1.
std::string WithSemicolon(std::string_view names) {
  std::string out(names);
  if (out.empty() || out.back() != ';') out += ';';
  return out;
}

bool ContainsIgnoreCase(const std::vector<std::string>& names, std::string_view name) {
  return utils::StrIndexIgnoreCase(name, names) >= 0;
}

}  // namespace

// No connection is made here; the first operation opens it. The database name is part of connid,
// so two names on one datasource have different ids.
DAOHelperPtr NewDAOHelperEx(std::string_view datasourceid, std::string_view dbname) {
  auto dao = std::make_unique<DAOHelper>();
  dao->connid = corekit::Sprintf("%s-%s", datasourceid, dbname);
  dao->datasourceid = std::string(datasourceid);
  dao->repl_db_name = std::string(dbname);
  dao->MaxPackageRowCount = 3000;
  return dao;
}

DAOHelperPtr NewDAOHelper(std::string_view datasourceid) {
  auto dao = std::make_unique<DAOHelper>();
  dao->connid = std::string(datasourceid);
  dao->datasourceid = std::string(datasourceid);
  dao->MaxPackageRowCount = 20000;
  return dao;
}

// The error from Close is lost here. A caller that must know whether its commit held calls Close
// itself first.
DAOHelper::~DAOHelper() { Close(); }

// An open handle is reused. When fetching a new one fails, DBConn stays null and the next call
// tries again.
corekit::Error DAOHelper::PrepareDBConn() {
  if (DBConn && !DBConn->IsClosed()) return {};
  if (DBConn) Close();  // the stale handle's token goes back before a new one is taken
  auto [conn, err] = GetDBConnVarDBName(connid, datasourceid, repl_db_name);
  if (err) return err;
  DBConn = conn;
  // Driver name and quoting come from the datasource's configuration, which may have changed since
  // the last handle, so they are read again with each new one.
  DriverName = conn->DriverName();
  std::tie(FieldPrefix, FieldSuffix) = GetDBConfigFieldPrefixAndSuffix(datasourceid);
  return {};
}

corekit::Error DAOHelper::checkDBConn() { return DBConn ? corekit::Error() : PrepareDBConn(); }

corekit::Error DAOHelper::Close() {
  // The handle leaves the member before anything can fail, so a second Close finds nothing to do
  // and reports no error. The connection is closed even after a failed commit, and the commit's
  // error takes precedence.
  db_utils::DBConnPtr conn = std::move(DBConn);
  DBConn.reset();
  if (!conn) return {};
  // A commit that fails loses the writes: the caller must hear of it.
  corekit::Error done = conn->AutoDoneTrans();
  corekit::Error closed = conn->Close();
  return done ? done : closed;
}

DAOHelper& DAOHelper::ConfKeyMap(const corekit::Args& pairs) {
  // Checked before the loop, so an odd list sets no pair at all.
  if (pairs.size() % 2 != 0) throw corekit::Panic(std::string("kv Pairs 长度必须是双数"));
  for (size_t i = 0; i < pairs.size(); i += 2) keyFieldMap().Set(pairs[i], pairs[i + 1]);
  return *this;
}

utils::GSyncMapGroup& DAOHelper::keyFieldMap() {
  if (!KeyFieldMap) KeyFieldMap = std::make_unique<utils::GSyncMapGroup>();
  return *KeyFieldMap;
}

DAOHelper& DAOHelper::ConfigKeyMapEx(std::string_view text) {
  size_t start = 0;
  // In "cd=code;skip" the pieces start at 0 and 8; the last one ends at the text's size, 12, which
  // moves start to 13 and ends the loop. Empty pieces, as after a trailing ';', set nothing.
  while (start <= text.size()) {
    size_t end = text.find(';', start);
    if (end == std::string_view::npos) end = text.size();
    auto [member, column] = utils::Split2Str(text.substr(start, end - start), "=");
    if (!member.empty() || !column.empty()) keyFieldMap().Set(member, column);
    start = end + 1;
  }
  return *this;
}

void DAOHelper::ConfigFields(std::string_view fields) {
  if (fields.empty()) {
    Fields.clear();
    return;
  }
  // Keyfields is copied in now, so it must be set before this call. With Keyfields "id", "name"
  // becomes "name;id;"; without the key, an update's key member would be filtered out.
  Fields = WithSemicolon(WithSemicolon(fields) + Keyfields);
}

std::pair<bool, std::any> DAOHelper::GetParamVal(const std::string& name) const {
  if (!OnGetParamFunc) return {false, std::any()};
  return OnGetParamFunc(name);
}

// The count is -1 when no connection can be had and 0 when check, before or a refused name stops
// the write. The action runs last, so none of these stops reaches it.
ExecResult DAOHelper::innerRecActionEx(const wrapper::SuperValue& rec, std::string_view table,
                                       std::string_view ignore, const HandleCheck& check,
                                       const BeforeExecute& before, const Action& action) {
  if (auto err = PrepareDBConn()) return {-1, "", err};
  db_utils::DBConn& conn = *DBConn;
  if (check && !check(conn)) return {0, "", {}};
  // The action gets a null builder for a null record and must be ready for it.
  if (rec.Val() == nullptr) return action(conn, nullptr);

  TableColumns.clear();
  // A failed column read is no error: TableColumns stays empty and the column filter below is off.
  auto [columns, colErr] = conn.GetColumnsByTable(table);
  if (!colErr) {
    for (const std::string& c : columns) TableColumns.push_back(db_utils::LowerName(c));
  }
  const std::string ignoreList = ignore.empty() ? "" : WithSemicolon(ignore);

  db_utils::RecUpdateUpbuilder b;
  b.DbType = conn.DbType();
  b.FieldPrefix = FieldPrefix;
  b.FieldSuffix = FieldSuffix;
  if (OnRecUpSetValue) b.OnSetValue = OnRecUpSetValue;
  if (OnConvertSQLValueFunc) b.OnConvertSQLValueFunc = OnConvertSQLValueFunc;

  corekit::Error refused;
  if (rec.IsObject()) {
    rec.Range([&](std::string_view member, const wrapper::SuperValue&) {
      const std::string name(member);
      // The ignore list is compared with the member's name, before mapping, and the whitelist with
      // the column's, after it. With nm mapped to name, the ignore list must say "nm" and the
      // whitelist "name".
      if (ignoreList.size() > 1 && ignoreList.find(name + ";") != std::string::npos) return true;
      std::string column = name;
      const std::any mapped = KeyFieldMap ? KeyFieldMap->Get(name, std::any()) : std::any();
      // A mapping to an empty column leaves the member out of the statement.
      if (const auto* text = std::any_cast<std::string>(&mapped)) column = *text;
      if (column.empty()) return true;
      if (!TableColumns.empty() && !ContainsIgnoreCase(TableColumns, column)) return true;
      if (Fields.size() > 1 && Fields.find(column + ";") == std::string::npos) return true;
      // Names go into the statement as text, and with the column filter off this check alone
      // stands between a record's member and the SQL.
      if (auto err = db_utils::CheckFieldName(column)) {
        refused = err;
        return false;
      }
      CheckSetUpdateVal2(b, rec, column, name);
      return true;
    });
  }
  if (refused) return {0, "", refused};
  if (before && !before(conn, b)) return {0, "", {}};
  return action(conn, &b);
}

DaoUpdateRecord DAOHelper::newUpdateRecord(std::string_view table) {
  DaoUpdateRecord up;
  up.Sender = this;
  up.UpdateTable = std::string(table);
  return up;
}

// AfterUpdateFunc hears of failed writes too, AfterUpdateFuncEx of successful ones. The latter may
// set an error on a write that is already done: the caller then gets that error together with the
// real row count.
ExecResult DAOHelper::notifyUpdate(DaoUpdateRecord& up, const wrapper::SuperValue& rec, int64_t kind,
                                   ExecResult r) {
  if (AfterUpdateFunc) AfterUpdateFunc(*this, rec, kind, r.n, r.sql, r.err);
  if (r.err || !AfterUpdateFuncEx) return r;
  up.SQL = r.sql;
  up.Uptype = kind;
  up.Data = rec;
  // Clears the error an earlier write may have left in up, which would otherwise be returned for
  // this one.
  up.Err = corekit::Error();
  up.Upcnt = r.n;
  AfterUpdateFuncEx(up);
  return {r.n, up.SQL, up.Err};
}

// The members go to the builder under their own names: key map, ignore list, table columns and
// whitelist do not apply to them. A missing or non-object control member is no error.
corekit::Error SetControlMembers(db_utils::RecUpdateUpbuilder& b, const wrapper::SuperValue& rec,
                                 std::string_view control) {
  const wrapper::SuperValue members = rec.ValueByName(control);
  if (!members.IsObject()) return {};
  corekit::Error refused;
  // The names are checked in a pass of their own, so a bad one at the end cannot leave the builder
  // half filled.
  members.Range([&](std::string_view name, const wrapper::SuperValue&) {
    refused = db_utils::CheckFieldName(name);
    return !refused;
  });
  if (refused) return refused;
  members.Range([&](std::string_view name, const wrapper::SuperValue& v) {
    b.SetValue(std::string(name), v.Variant());
    return true;
  });
  return {};
}

}  // namespace PrjDBUtils
