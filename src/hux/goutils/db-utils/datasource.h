// The process-wide registry of datasources and of connection items, each
// item holding one shared pool (sql_pool.h) opened for one datasource and
// database name. Reconfiguring or removing a datasource drops the pools of
// its items and raises each item's generation counter changDNA, so handles
// opened before notice that they are stale.
//
// A request may name a database for every request: the items opened for
// database names are few per datasource (the least recently used one is
// dropped first), names are folded to lower case, all pools of a
// datasource count their server connections against one budget (the cap
// of db_conn.h), and idle connections of every pool age out.
//
// Thread-safe. Locks are taken in the order item table, item, datasource
// table; the datasource table's lock is never held while another is taken.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "corekit/error.h"
#include "hux/goutils/db-utils/sql_pool.h"

namespace db_utils {

// The code of "Datasource[%s] not config!".
constexpr int64_t kErrNotConfigured = 9001;


struct dbconfig_item {
  std::string id;
  std::string connstring;  // may hold "$dbname$"
  std::string drivername;
  std::string dbtype;  // "mysql" or "mssql"
  std::string field_prefix;
  std::string field_suffix;
};

struct dbconn_item {
  std::atomic<int32_t> changDNA{0};  // read without lock by handles
  std::atomic<int64_t> lastUse{0};   // order of the last open, for dropping
  std::shared_mutex lock;
  std::string id;                       // guarded by lock
  std::string datasourceid;             // guarded by lock
  std::string repldbname;               // guarded by lock
  SqlDBPtr db;                          // guarded by lock
  std::optional<dbconfig_item> config;  // guarded by lock
};
using dbconn_itemPtr = std::shared_ptr<dbconn_item>;
// A reference to an item's generation counter; it keeps the item alive.
using ChangeDNARef = std::shared_ptr<const std::atomic<int32_t>>;

// Creates or updates the record; true when it is new or its connection
// text, driver name or dialect changed (then its items are reset).
bool ConfigDatasource(std::string_view id, std::string_view connstring, std::string_view drivername,
                      std::string_view dbtype, std::string_view field_prefix, std::string_view field_suffix);
// false when there was no record; else removes it and resets its items.
bool RemoveDatasource(std::string_view id);
void ResetDBConnByDatasourceid(std::string_view id);
// Closes the item's pool, clears db and config, raises changDNA.
void resetDBConn(dbconn_item& item);

std::optional<dbconfig_item> getDatasourceConfig(std::string_view id);
std::string GetDatasourceDriverName(std::string_view id);
std::string GetDatasourceDBType(std::string_view id);
std::pair<std::string, std::string> GetDatasourceFieldPrefixAndSuffix(std::string_view id);

dbconn_itemPtr checkCreateDBConn(std::string_view itemid, std::string_view datasourceid);

// (pool, item, generation, error). "Datasource[%s] not config!" (code
// kErrNotConfigured) for an id
// without record.
using OpenResult = std::tuple<SqlDBPtr, dbconn_itemPtr, int32_t, corekit::Error>;
OpenResult OpenDBConnWithChangeDNA(std::string_view datasourceid);
// The item's pool for the datasource with "$dbname$" replaced by dbname.
// A name that is not plain fails with "非法的数据库名[%s]"; a connection
// text without "$dbname$" gives the datasource's own pool whatever the name.
// The name is folded to lower case, in the connection text and in an item
// id that ends with it.
// At most kMaxDBNameItems items per datasource hold a pool of their own.
constexpr size_t kMaxDBNameItems = 8;
OpenResult OpenDBConnExWithChangeDNA(std::string_view itemid, std::string_view datasourceid,
                                     std::string_view dbname);
std::pair<SqlDBPtr, corekit::Error> OpenDBConn(std::string_view datasourceid);

ChangeDNARef ChangeDNAOf(const dbconn_itemPtr& item);

}  // namespace db_utils
