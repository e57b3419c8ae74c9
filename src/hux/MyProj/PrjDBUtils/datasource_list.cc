#include "hux/MyProj/PrjDBUtils/datasource_list.h"

#include <mutex>
#include <optional>

#include "corekit/text_trim.h"
#include "hux/goutils/db-utils/datasource.h"
#include "hux/goutils/db-utils/mysql_dsn.h"
#include "hux/goutils/utils/logger.h"

namespace PrjDBUtils {
namespace {

struct Listener {
  std::mutex mu;
  DatasourceChangedFunc fn;  // guarded by mu
};

Listener& TheListener() {
  static Listener& l = *new Listener;
  return l;
}

std::string TextOr(const wrapper::SuperValue& entry, std::string_view key, std::string_view def) {
  return entry.Exists(key) ? entry.StringByName(key, "") : std::string(def);
}

// The entry's JSON text with its connection text masked.
std::string MaskedJSON(const wrapper::SuperValue& entry) {
  wrapper::SuperValue copy = entry.CloneCache(false);
  if (copy.Exists("connstring")) {
    copy.SetKeyString("connstring", db_utils::MaskConnString(copy.StringByName("connstring", "")));
  }
  return copy.AsJSONString(true);
}

}  // namespace

void ConfigOnDatasourceChanged(DatasourceChangedFunc fn) {
  Listener& l = TheListener();
  std::lock_guard<std::mutex> lock(l.mu);
  l.fn = std::move(fn);
}

int64_t LoadDataSourceConfig(const wrapper::SuperValue& list) {
  if (!list || !(list.IsArray() || list.IsObject())) return 0;
  int64_t n = 0;
  list.Range([&](std::string_view, const wrapper::SuperValue& entry) {
    n += LoadDataSourceEntry(entry) ? 1 : 0;
    return true;
  });
  return n;
}

bool LoadDataSourceEntry(const wrapper::SuperValue& entry) {
  const std::string id = entry.StringByName("id", "");
  const std::string connstring = entry.StringByName("connstring", "");
  const std::string drivername = TextOr(entry, "drivername", "mysql");
  if (id.empty()) {
    utils::AppLogger().WarnTypef("", "加载失败%s", MaskedJSON(entry));
    return false;
  }
  ConfigDatasourceAll(id, connstring, drivername, TextOr(entry, "dbtype", drivername),
                      entry.StringByName("field-prefix", ""), entry.StringByName("field-suffix", ""));
  utils::AppLogger().DebugTypef("", "加载数据源配置[%s:%s]", id, db_utils::MaskConnString(connstring));
  return true;
}

bool ConfigDatasourceAll(std::string_view id, std::string_view connstring, std::string_view drivername,
                         std::string_view dbtype, std::string_view field_prefix, std::string_view field_suffix) {
  int op = kDatasourceConfigured;
  if (!connstring.empty()) {
    db_utils::ConfigDatasource(id, connstring, drivername, dbtype.empty() ? drivername : dbtype, field_prefix,
                               field_suffix);
  } else {
    RemoveDatasource(id);
    op = kDatasourceRemoved;
  }
  DatasourceChangedFunc fn;
  {
    Listener& l = TheListener();
    std::lock_guard<std::mutex> lock(l.mu);
    fn = l.fn;
  }
  if (fn) fn(std::string(id), op);
  return true;
}

bool RemoveDatasource(std::string_view id) { return db_utils::RemoveDatasource(id); }

std::pair<std::string, std::string> GetDBConfigFieldPrefixAndSuffix(std::string_view id) {
  return db_utils::GetDatasourceFieldPrefixAndSuffix(id);
}

std::pair<db_utils::DBConnPtr, corekit::Error> GetDBConnVarDBName(std::string_view itemid,
                                                                  std::string_view datasourceid,
                                                                  std::string_view dbname) {
  auto [db, item, dna, err] = db_utils::OpenDBConnExWithChangeDNA(itemid, datasourceid, dbname);
  if (err) return {nullptr, err};
  // One read of the record for both names: each read copies all of it.
  const std::optional<db_utils::dbconfig_item> conf = db_utils::getDatasourceConfig(datasourceid);
  db_utils::DBConnPtr conn = conf ? db_utils::NewDBConnWithDriverName(db, conf->drivername, conf->dbtype)
                                  : db_utils::NewDBConnWithDriverName(db, "", "");
  conn->CloseDBFlag = 0;
  conn->dbchangedna = db_utils::ChangeDNAOf(item);
  conn->dbdna = dna;
  return {conn, {}};
}

db_utils::ExecResult ExecuteBatchSQL(std::string_view datasourceid, const std::vector<std::string>& sqls) {
  auto [db, err] = db_utils::OpenDBConn(datasourceid);
  if (err) return {-1, "", err};
  return ExecuteBatchSQLByDB(db, sqls);
}

db_utils::ExecResult ExecuteBatchSQLByDB(const db_utils::SqlDBPtr& db, const std::vector<std::string>& sqls) {
  auto [tx, err] = db->Begin();
  if (err) return {-1, "", err};
  int64_t sum = 0;
  for (const std::string& raw : sqls) {
    std::string sql = corekit::Trim(raw);
    if (sql.empty()) continue;
    auto [n, execErr] = ExecTxSql(*tx, sql);
    if (execErr) {
      tx->Rollback();
      return {-1, sql, execErr};
    }
    sum += n;
  }
  if (auto cerr = tx->Commit()) return {-1, "", cerr};
  return {sum, "", {}};
}

std::pair<int64_t, corekit::Error> ExecTxSql(db_utils::SqlTx& tx, std::string_view sql, const corekit::Args& args) {
  auto [res, err] = tx.Exec(sql, args);
  if (err) return {0, err};
  return res.RowsAffected();
}

}  // namespace PrjDBUtils
