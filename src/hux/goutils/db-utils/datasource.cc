#include "hux/goutils/db-utils/datasource.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "corekit/format.h"
#include "hux/goutils/db-utils/db_conn.h"
#include "hux/goutils/db-utils/sql_ident.h"
#include "hux/goutils/db-utils/sql_literal.h"
#include "hux/goutils/utils/time_wheel_default.h"

namespace db_utils {
namespace {

// Configuration text, not a request's: it carries a code, so that a reply
// says only that the database failed and the text goes to the log.
corekit::Error NotConfigured(std::string_view datasourceid) {
  return corekit::NewError(corekit::Sprintf("Datasource[%s] not config!", datasourceid), kErrNotConfigured);
}


struct ConfigTable {
  std::shared_mutex mu;
  std::unordered_map<std::string, dbconfig_item> items;  // guarded by mu
};

struct ItemTable {
  std::shared_mutex mu;
  std::unordered_map<std::string, dbconn_itemPtr> items;  // guarded by mu
};

// The connection budget of each datasource id, kept across
// reconfigurations and removals: statements of pools already dropped still
// hold their connections.
struct BudgetTable {
  std::mutex mu;
  std::unordered_map<std::string, ConnBudgetPtr> items;  // guarded by mu
};

// All three live for the whole process.
ConfigTable& Configs() {
  static ConfigTable& t = *new ConfigTable;
  return t;
}

ItemTable& Items() {
  static ItemTable& t = *new ItemTable;
  return t;
}

BudgetTable& Budgets() {
  static BudgetTable& t = *new BudgetTable;
  return t;
}

// The datasource's budget, bounded to max from now on.
ConnBudgetPtr BudgetOf(std::string_view datasourceid, int64_t max) {
  BudgetTable& t = Budgets();
  std::lock_guard<std::mutex> lock(t.mu);
  ConnBudgetPtr& b = t.items[std::string(datasourceid)];
  if (!b) b = std::make_shared<ConnBudget>(max);
  b->SetMax(max);
  return b;
}

const std::string kNoName;

std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
  for (size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size())) {
    text.replace(pos, from.size(), to);
  }
  return text;
}

constexpr auto kIdleLifetime = std::chrono::minutes(1);
constexpr auto kIdleSweep = 10 * corekit::Second;

void Touch(dbconn_item& item) {
  static std::atomic<int64_t> clock{0};
  item.lastUse.store(clock.fetch_add(1) + 1);
}

// Ages out the idle connections of pools that nothing uses any more.
void SweepIdle() {
  std::vector<SqlDBPtr> pools;
  {
    ItemTable& t = Items();
    std::shared_lock<std::shared_mutex> lock(t.mu);
    for (auto& [key, item] : t.items) {
      std::shared_lock<std::shared_mutex> item_lock(item->lock);
      if (item->db) pools.push_back(item->db);
    }
  }
  for (const SqlDBPtr& db : pools) db->CloseAgedIdle();
}

void StartIdleSweep() {
  static std::once_flag once;
  std::call_once(once, [] {
    utils::AddTaskFxiedInterval(std::string("db_utils.idle"), kIdleSweep, [] {
      SweepIdle();
      return true;
    });
  });
}

// Drops the least recently used items of the datasource opened for a
// database name beyond kMaxDBNameItems, keeping keep. A dropped pool is
// neither closed nor made stale: a handle still on it, perhaps in the
// middle of a transaction, finishes there, and the pool closes its
// connections once the last handle lets it go.
void TrimDBNameItems(std::string_view datasourceid, const dbconn_itemPtr& keep) {
  std::vector<dbconn_itemPtr> dropped;
  {
    ItemTable& t = Items();
    std::unique_lock<std::shared_mutex> lock(t.mu);
    std::vector<dbconn_itemPtr> named;
    for (auto& [key, item] : t.items) {
      if (key == datasourceid || item == keep) continue;
      std::shared_lock<std::shared_mutex> item_lock(item->lock);
      if (item->datasourceid == datasourceid) named.push_back(item);
    }
    if (named.size() < kMaxDBNameItems) return;
    std::sort(named.begin(), named.end(),
              [](const dbconn_itemPtr& a, const dbconn_itemPtr& b) { return a->lastUse.load() < b->lastUse.load(); });
    named.resize(named.size() - (kMaxDBNameItems - 1));
    for (const dbconn_itemPtr& item : named) t.items.erase(item->id);
    dropped = std::move(named);
  }
  for (const dbconn_itemPtr& item : dropped) {
    std::unique_lock<std::shared_mutex> lock(item->lock);
    item->db.reset();
    item->config.reset();
  }
}

// REQUIRES: item.lock held for reading or writing.
bool Ready(const dbconn_item& item, std::string_view datasourceid, const std::string* dbname) {
  return item.db && item.datasourceid == datasourceid && (dbname == nullptr || item.repldbname == *dbname);
}

// dbname null: the connection text is used unchanged. opened: set when a
// new pool was made.
OpenResult Open(std::string_view itemid, std::string_view datasourceid, const std::string* dbname,
                bool* opened = nullptr) {
  dbconn_itemPtr item = checkCreateDBConn(itemid, datasourceid);
  Touch(*item);
  {
    std::shared_lock<std::shared_mutex> lock(item->lock);
    if (Ready(*item, datasourceid, dbname)) return {item->db, item, item->changDNA.load(), {}};
  }
  std::unique_lock<std::shared_mutex> lock(item->lock);
  if (Ready(*item, datasourceid, dbname)) return {item->db, item, item->changDNA.load(), {}};
  item->datasourceid = std::string(datasourceid);
  if (dbname) item->repldbname = *dbname;
  item->config = getDatasourceConfig(datasourceid);
  if (!item->config) return {nullptr, nullptr, 0, NotConfigured(datasourceid)};
  const dbconfig_item& conf = *item->config;
  const std::string text = dbname ? ReplaceAll(conf.connstring, "$dbname$", *dbname) : conf.connstring;
  SqlPoolSettings settings;
  settings.noBackslashEscapes = conf.dbtype == kDBTypeMSSQL;
  // As many idle connections as handles may be open at once: a burst of
  // statements finds its connections again instead of making new ones.
  // A pool for a database name keeps the default few, so that the pools
  // of many names cannot hold the server's connections between them.
  auto cap = DBConnBlock();
  if (cap) settings.maxOpen = cap->Max();
  if (cap && (dbname == nullptr || dbname->empty())) settings.maxIdle = cap->Max();
  settings.maxIdleTime = kIdleLifetime;
  // The cap bounds the datasource, not each of its pools: the pools of many
  // database names would otherwise take many times the server's connections.
  auto [db, err] = SqlOpen(conf.drivername, text, settings, BudgetOf(datasourceid, settings.maxOpen));
  if (err) return {nullptr, item, 0, err};
  if (item->db) {
    item->db->Close();
    item->changDNA.fetch_add(1);
  }
  item->db = db;
  StartIdleSweep();
  if (opened) *opened = true;
  return {db, item, item->changDNA.load(), {}};
}

}  // namespace

bool ConfigDatasource(std::string_view id, std::string_view connstring, std::string_view drivername,
                      std::string_view dbtype, std::string_view field_prefix, std::string_view field_suffix) {
  bool changed = false;
  {
    ConfigTable& t = Configs();
    std::unique_lock<std::shared_mutex> lock(t.mu);
    auto it = t.items.find(std::string(id));
    if (it == t.items.end()) {
      t.items.emplace(std::string(id), dbconfig_item{std::string(id), std::string(connstring), std::string(drivername),
                                                     std::string(dbtype), std::string(field_prefix),
                                                     std::string(field_suffix)});
      return true;
    }
    dbconfig_item& rec = it->second;
    for (auto [field, value] : {std::pair{&rec.connstring, connstring}, std::pair{&rec.drivername, drivername},
                                std::pair{&rec.dbtype, dbtype}}) {
      if (*field != value) {
        *field = std::string(value);
        changed = true;
      }
    }
    rec.field_prefix = std::string(field_prefix);
    rec.field_suffix = std::string(field_suffix);
  }
  if (changed) ResetDBConnByDatasourceid(id);
  return changed;
}

bool RemoveDatasource(std::string_view id) {
  {
    ConfigTable& t = Configs();
    std::unique_lock<std::shared_mutex> lock(t.mu);
    if (t.items.erase(std::string(id)) == 0) return false;
  }
  ResetDBConnByDatasourceid(id);
  return true;
}

void resetDBConn(dbconn_item& item) {
  std::unique_lock<std::shared_mutex> lock(item.lock);
  if (item.db) item.db->Close();
  item.db.reset();
  item.config.reset();
  item.changDNA.fetch_add(1);
}

void ResetDBConnByDatasourceid(std::string_view id) {
  ItemTable& t = Items();
  std::shared_lock<std::shared_mutex> lock(t.mu);
  for (auto& [key, item] : t.items) {
    bool match;
    {
      std::shared_lock<std::shared_mutex> item_lock(item->lock);
      match = item->datasourceid == id;
    }
    if (match) resetDBConn(*item);
  }
}

std::optional<dbconfig_item> getDatasourceConfig(std::string_view id) {
  ConfigTable& t = Configs();
  std::shared_lock<std::shared_mutex> lock(t.mu);
  auto it = t.items.find(std::string(id));
  if (it == t.items.end()) return std::nullopt;
  return it->second;
}

std::string GetDatasourceDriverName(std::string_view id) {
  auto rec = getDatasourceConfig(id);
  return rec ? rec->drivername : "";
}

std::string GetDatasourceDBType(std::string_view id) {
  auto rec = getDatasourceConfig(id);
  return rec ? rec->dbtype : "";
}

std::pair<std::string, std::string> GetDatasourceFieldPrefixAndSuffix(std::string_view id) {
  auto rec = getDatasourceConfig(id);
  if (!rec) return {"", ""};
  return {rec->field_prefix, rec->field_suffix};
}

dbconn_itemPtr checkCreateDBConn(std::string_view itemid, std::string_view datasourceid) {
  ItemTable& t = Items();
  const std::string key(itemid);
  {
    std::shared_lock<std::shared_mutex> lock(t.mu);
    auto it = t.items.find(key);
    if (it != t.items.end()) return it->second;
  }
  std::unique_lock<std::shared_mutex> lock(t.mu);
  auto [it, added] = t.items.try_emplace(key);
  if (added) {
    it->second = std::make_shared<dbconn_item>();
    it->second->id = key;
    it->second->datasourceid = std::string(datasourceid);
  }
  return it->second;
}

OpenResult OpenDBConnWithChangeDNA(std::string_view datasourceid) { return Open(datasourceid, datasourceid, nullptr); }

OpenResult OpenDBConnExWithChangeDNA(std::string_view itemid, std::string_view datasourceid,
                                     std::string_view dbname) {
  if (dbname.empty()) return Open(itemid, datasourceid, &kNoName);
  if (auto err = CheckDBName(dbname)) return {nullptr, nullptr, 0, err};
  // Letter case makes no other database (information_schema, or a server
  // that folds names), but would make another pool for every spelling.
  const std::string name = LowerName(dbname);
  std::string key(itemid);
  if (key.size() >= dbname.size() && std::string_view(key).substr(key.size() - dbname.size()) == dbname) {
    key.replace(key.size() - dbname.size(), dbname.size(), name);  // an item named after its database
  }
  auto conf = getDatasourceConfig(datasourceid);
  if (!conf) return {nullptr, nullptr, 0, NotConfigured(datasourceid)};
  // A name changes nothing in such a text: the datasource's own pool serves.
  if (conf->connstring.find("$dbname$") == std::string::npos) return Open(datasourceid, datasourceid, &kNoName);
  bool opened = false;
  OpenResult r = Open(key, datasourceid, &name, &opened);
  if (opened) TrimDBNameItems(datasourceid, std::get<1>(r));
  return r;
}

std::pair<SqlDBPtr, corekit::Error> OpenDBConn(std::string_view datasourceid) {
  auto [db, item, dna, err] = OpenDBConnWithChangeDNA(datasourceid);
  return {db, err};
}

ChangeDNARef ChangeDNAOf(const dbconn_itemPtr& item) {
  if (!item) return nullptr;
  return ChangeDNARef(item, &item->changDNA);
}

}  // namespace db_utils
