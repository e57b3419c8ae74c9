// Datasource lists (JSON) into the registry of db_utils/datasource.h, the
// forwarding getters, handles on a datasource's shared pool, and statement
// batches run in one transaction on a pool. Thread-safe.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corekit/args.h"
#include "corekit/error.h"
#include "hux/MyProj/wrapper/super_value.h"
#include "hux/goutils/db-utils/db_conn.h"
#include "hux/goutils/db-utils/sql_pool.h"

namespace PrjDBUtils {

inline constexpr int kDatasourceConfigured = 1;
inline constexpr int kDatasourceRemoved = 3;

// Told (datasource id, kDatasourceConfigured or kDatasourceRemoved) after
// ConfigDatasourceAll; none is installed by default. Called outside locks.
using DatasourceChangedFunc = std::function<void(const std::string& id, int op)>;
void ConfigOnDatasourceChanged(DatasourceChangedFunc fn);

// Registers every entry of an array (or of an object's members, in order)
// with "id", "connstring", "drivername" (default "mysql"), "dbtype"
// (default the driver name), "field-prefix", "field-suffix"; returns how
// many entries had an id. Passwords are masked in the log lines.
int64_t LoadDataSourceConfig(const wrapper::SuperValue& list);
// One entry of such a list; false when it has no id.
bool LoadDataSourceEntry(const wrapper::SuperValue& entry);
// ConfigDatasource when connstring is not empty (an empty dialect becomes
// the driver name), else RemoveDatasource; then the listener. Returns true.
bool ConfigDatasourceAll(std::string_view id, std::string_view connstring, std::string_view drivername,
                         std::string_view dbtype, std::string_view field_prefix, std::string_view field_suffix);
bool RemoveDatasource(std::string_view id);
std::pair<std::string, std::string> GetDBConfigFieldPrefixAndSuffix(std::string_view id);

// A handle on the item's shared pool for the datasource and database name,
// bound to the item's generation; CloseDBFlag 0. Takes a token of the cap.
std::pair<db_utils::DBConnPtr, corekit::Error> GetDBConnVarDBName(std::string_view itemid,
                                                                  std::string_view datasourceid,
                                                                  std::string_view dbname);

// The statements (trimmed, blank ones skipped) in one transaction on the
// datasource's pool, without a handle: (rows, failing statement, error);
// a failure rolls everything back and gives -1.
db_utils::ExecResult ExecuteBatchSQL(std::string_view datasourceid, const std::vector<std::string>& sqls);
db_utils::ExecResult ExecuteBatchSQLByDB(const db_utils::SqlDBPtr& db, const std::vector<std::string>& sqls);
std::pair<int64_t, corekit::Error> ExecTxSql(db_utils::SqlTx& tx, std::string_view sql,
                                             const corekit::Args& args = {});

}  // namespace PrjDBUtils
