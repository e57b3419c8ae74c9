#include "hux/goutils/db-utils/datasource.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "corekit/bytes.h"
#include "corekit/tasks/test_waits.h"
#include "hux/goutils/db-utils/db_conn.h"
#include "hux/goutils/db-utils/db_testing.h"
#include "hux/goutils/db-utils/row_scan.h"

namespace db_utils {
namespace {

std::string CurrentDatabase(const SqlDBPtr& db) {
  auto [rows, err] = db->Query("SELECT DATABASE()");
  EXPECT_FALSE(err) << err.Error();
  if (err) return "";
  return std::any_cast<corekit::Bytes>(GetRowFirstVal1(*rows).first).str();
}

TEST(DatasourceTest, ConfigureChangeAndRemove) {
  const std::string id = testing::UniqueName("reg");
  EXPECT_TRUE(ConfigDatasource(id, "u:p@tcp(127.0.0.1:1)/a", "mysql", "mysql", "", ""));
  auto [db, item, dna, err] = OpenDBConnWithChangeDNA(id);
  ASSERT_FALSE(err);
  EXPECT_FALSE(ConfigDatasource(id, "u:p@tcp(127.0.0.1:1)/a", "mysql", "mysql", "`", "`"));
  EXPECT_EQ(GetDatasourceFieldPrefixAndSuffix(id), (std::pair<std::string, std::string>{"`", "`"}));
  EXPECT_EQ(item->changDNA.load(), dna);
  EXPECT_EQ(std::get<0>(OpenDBConnWithChangeDNA(id)), db);  // the same shared pool

  EXPECT_TRUE(ConfigDatasource(id, "u:p@tcp(127.0.0.1:1)/b", "mysql", "mysql", "`", "`"));
  EXPECT_EQ(item->changDNA.load(), dna + 1);
  EXPECT_TRUE(db->IsClosed());
  auto [db2, item2, dna2, err2] = OpenDBConnWithChangeDNA(id);
  ASSERT_FALSE(err2);
  EXPECT_NE(db2, db);
  EXPECT_EQ(dna2, dna + 1);

  EXPECT_TRUE(RemoveDatasource(id));
  EXPECT_FALSE(RemoveDatasource(id));
  EXPECT_EQ(item->changDNA.load(), dna + 2);
  EXPECT_EQ(OpenDBConn(id).second.Error(), "Datasource[" + id + "] not config!");
  EXPECT_EQ(GetDatasourceDriverName(id), "");
  EXPECT_EQ(GetDatasourceFieldPrefixAndSuffix(id), (std::pair<std::string, std::string>{"", ""}));

  ConfigDatasource(id, "nodb", "mysql", "mysql", "", "");
  EXPECT_TRUE(OpenDBConn(id).second);
  ConfigDatasource(id, "/x", "odbc", "odbc", "", "");
  EXPECT_EQ(OpenDBConn(id).second.Error(), "sql: unknown driver \"odbc\"");
  RemoveDatasource(id);
}

// A burst of as many statements as handles may be open at once finds its
// connections again afterwards instead of making new ones; not so on a
// pool for a database name.
TEST(DatasourceTest, PoolsKeepAnIdleConnectionForEveryHandleThatMayBeOpen) {
  QUORIN_REQUIRE_MYSQL(dsn);
  const auto before = DBConnBlock();
  ConfigDBConnBlock(5);
  const std::string id = testing::UniqueName("idle");
  ConfigDatasource(id, dsn, "mysql", "mysql", "", "");
  auto [db, err] = OpenDBConn(id);
  ASSERT_FALSE(err) << err.Error();
  std::vector<SqlTxPtr> txs;
  for (int i = 0; i < 5; i++) {
    auto [tx, terr] = db->Begin();
    ASSERT_FALSE(terr) << terr.Error();
    txs.push_back(tx);
  }
  for (auto& tx : txs) tx->Commit();
  EXPECT_EQ(db->GetStats().idle, 5);
  EXPECT_EQ(db->GetStats().open, 5);
  // A pool for a request's database name keeps the default two: the pools
  // of many names do not hold the server's connections between them.
  const std::string named = testing::UniqueName("idlenamed");
  ConfigDatasource(named, dsn.substr(0, dsn.find("/quorin_test")) + "/$dbname$", "mysql", "mysql", "", "");
  auto [ndb, item, dna, nerr] = OpenDBConnExWithChangeDNA(named + "-q", named, "quorin_test");
  ASSERT_FALSE(nerr) << nerr.Error();
  txs.clear();
  for (int i = 0; i < 4; i++) txs.push_back(ndb->Begin().first);
  for (auto& tx : txs) ASSERT_TRUE(tx && !tx->Commit());
  EXPECT_EQ(ndb->GetStats().idle, 2);
  RemoveDatasource(named);
  RemoveDatasource(id);
  if (before) ConfigDBConnBlock(before->Max());
}

TEST(DatasourceTest, ItemsReopenForAnotherDatabaseName) {
  QUORIN_REQUIRE_MYSQL(dsn);
  const std::string id = testing::UniqueName("dbname");
  const std::string text = dsn.substr(0, dsn.find("/quorin_test")) + "/$dbname$";
  ConfigDatasource(id, text, "mysql", "mysql", "", "");
  auto [a, item, dna, err] = OpenDBConnExWithChangeDNA("x-" + id, id, "quorin_test");
  ASSERT_FALSE(err) << err.Error();
  EXPECT_EQ(CurrentDatabase(a), "quorin_test");
  auto [b, item2, dna2, err2] = OpenDBConnExWithChangeDNA("x-" + id, id, "information_schema");
  ASSERT_FALSE(err2);
  EXPECT_EQ(item2, item);
  EXPECT_EQ(dna2, dna + 1);
  EXPECT_TRUE(a->IsClosed());
  EXPECT_EQ(CurrentDatabase(b), "information_schema");
  RemoveDatasource(id);
}

// A database name reaches the connection text only as a plain name, and
// only where the text asks for one.
TEST(DatasourceTest, DatabaseNamesArePlainAndUsedOnlyForThePlaceholder) {
  const std::string id = testing::UniqueName("plain");
  ConfigDatasource(id, "u:p@tcp(127.0.0.1:1)/$dbname$", "mysql", "mysql", "", "");
  for (const std::string name : {"x@tcp(127.0.0.1:37399)/qa", "qa?allowAllFiles=true", "a)/b", "a b", "a'"}) {
    SCOPED_TRACE(name);
    auto [db, item, dna, err] = OpenDBConnExWithChangeDNA(id + "-" + name, id, name);
    EXPECT_EQ(err.Error(), "非法的数据库名[" + name + "]");
    EXPECT_EQ(db, nullptr);
  }
  EXPECT_FALSE(std::get<3>(OpenDBConnExWithChangeDNA(id + "-qa", id, "qa_1-$x")));

  const std::string own = testing::UniqueName("own");
  ConfigDatasource(own, "u:p@tcp(127.0.0.1:1)/a", "mysql", "mysql", "", "");
  auto [db, err] = OpenDBConn(own);
  ASSERT_FALSE(err);
  auto [named, item, dna, nerr] = OpenDBConnExWithChangeDNA(own + "-b", own, "b");
  ASSERT_FALSE(nerr);
  EXPECT_EQ(named, db);
  RemoveDatasource(id);
  RemoveDatasource(own);
}

// Every request may name another database: the pools kept for names are
// few, the least recently used one going first, and a dropped pool is
// freed once its last handle lets it go, with its server connections.
TEST(DatasourceTest, PoolsOfDatabaseNamesAreBounded) {
  QUORIN_REQUIRE_MYSQL(dsn);
  // Room for an idle connection in every kept pool: they share the cap.
  const auto before = DBConnBlock();
  ConfigDBConnBlock(32);
  auto [admin, aerr] = SqlOpen("mysql", dsn);
  ASSERT_FALSE(aerr);
  const std::string prefix = testing::UniqueName("dbn");
  constexpr int kNames = 24;
  for (int i = 0; i <= kNames; i++) {
    ASSERT_FALSE(admin->Exec("CREATE DATABASE " + prefix + "_" + std::to_string(i)).second);
  }
  ASSERT_FALSE(admin->Exec("CREATE DATABASE " + prefix + "_held").second);
  // The server's connections to the databases of this test.
  auto serverConnections = [&] {
    auto [rows, err] = admin->Query("SELECT COUNT(*) FROM information_schema.processlist WHERE db LIKE ?",
                                    {prefix + "\\_%"});
    EXPECT_FALSE(err);
    return err ? -1 : std::stoll(std::any_cast<corekit::Bytes>(GetRowFirstVal1(*rows).first).str());
  };
  const std::string id = testing::UniqueName("names");
  ConfigDatasource(id, dsn.substr(0, dsn.find("/quorin_test")) + "/$dbname$", "mysql", "mysql", "", "");
  auto open = [&](const std::string& name) {
    auto [db, item, dna, err] = OpenDBConnExWithChangeDNA(id + "-" + name, id, prefix + "_" + name);
    EXPECT_FALSE(err);
    if (db) {
      EXPECT_FALSE(db->Query("SELECT 1").second);  // leaves a connection idle
    }
    return db;
  };
  const SqlDBPtr kept = open("0");
  // A handle on a pool that is dropped goes on undisturbed.
  const SqlDBPtr held = open("held");
  std::vector<std::weak_ptr<SqlDB>> pools;
  for (int i = 1; i <= kNames; i++) {
    pools.push_back(open(std::to_string(i)));
    EXPECT_EQ(open("0"), kept);  // in use all along: never the one dropped
  }
  size_t alive = 0;
  for (const auto& p : pools) alive += p.expired() ? 0 : 1;
  EXPECT_EQ(alive, kMaxDBNameItems - 1);
  EXPECT_FALSE(pools.back().expired());
  // One idle connection in each kept pool and the held one: the dropped
  // pools gave theirs back.
  const int64_t want = static_cast<int64_t>(kMaxDBNameItems) + 1;
  EXPECT_TRUE(tasks::Eventually([&] { return serverConnections() == want; })) << serverConnections();
  EXPECT_NE(open("held"), held);  // dropped
  EXPECT_FALSE(held->IsClosed());
  EXPECT_FALSE(held->Query("SELECT 1").second);
  RemoveDatasource(id);
  for (int i = 0; i <= kNames; i++) admin->Exec("DROP DATABASE " + prefix + "_" + std::to_string(i));
  admin->Exec("DROP DATABASE " + prefix + "_held");
  if (before) ConfigDBConnBlock(before->Max());
}

// The cap bounds the server connections of a datasource whatever database
// names its requests give: spellings of one name share one pool, and a
// pool dropped from the registry, by other names or by a reconfiguration,
// still counts the connections its statements hold until they end.
TEST(DatasourceTest, TheCapBoundsTheDatasourceAcrossItsPools) {
  QUORIN_REQUIRE_MYSQL(dsn);
  const auto before = DBConnBlock();
  ConfigDBConnBlock(2);
  const std::string server = dsn.substr(0, dsn.find("/quorin_test"));
  const std::string id = testing::UniqueName("budget");
  ConfigDatasource(id, server + "/$dbname$?maxWaiters=0", "mysql", "mysql", "", "");
  SqlDBPtr first;
  for (const std::string name :
       {"information_schema", "INFORMATION_SCHEMA", "Information_Schema", "iNFORMATION_sCHEMA"}) {
    SCOPED_TRACE(name);
    auto [db, item, dna, err] = OpenDBConnExWithChangeDNA(id + "-" + name, id, name);
    ASSERT_FALSE(err) << err.Error();
    if (!first) first = db;
    EXPECT_EQ(db, first);
    EXPECT_EQ(CurrentDatabase(db), "information_schema");
  }

  struct Case {
    const char* how;
    std::function<void(const std::string& ds)> drop;
  } cases[] = {
      {"by other names",
       [](const std::string& ds) {
         for (size_t i = 0; i < kMaxDBNameItems; i++) {
           const std::string name = "other" + std::to_string(i);
           EXPECT_FALSE(std::get<3>(OpenDBConnExWithChangeDNA(ds + "-" + name, ds, name)));
         }
       }},
      {"by a reconfiguration",
       [&](const std::string& ds) {
         ConfigDatasource(ds, server + "/$dbname$?maxWaiters=0&parseTime=false", "mysql", "mysql", "", "");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    const std::string ds = testing::UniqueName("dropped");
    ConfigDatasource(ds, server + "/$dbname$?maxWaiters=0", "mysql", "mysql", "", "");
    auto open = [&](const std::string& name) {
      auto [db, item, dna, err] = OpenDBConnExWithChangeDNA(ds + "-" + name, ds, name);
      EXPECT_FALSE(err) << err.Error();
      return db;
    };
    const SqlDBPtr held = open("quorin_test");
    auto [tx, terr] = held->Begin();
    ASSERT_FALSE(terr) << terr.Error();
    c.drop(ds);
    EXPECT_NE(open("quorin_test"), held);
    auto [tx2, terr2] = open("information_schema")->Begin();
    ASSERT_FALSE(terr2) << terr2.Error();
    EXPECT_EQ(open("quorin_test")->Query("SELECT 1").second.Error(), "sql: all 2 connections busy");
    tx->Rollback();
    EXPECT_FALSE(open("quorin_test")->Query("SELECT 1").second);
    tx2->Rollback();
    RemoveDatasource(ds);
  }
  RemoveDatasource(id);
  if (before) ConfigDBConnBlock(before->Max());
}

TEST(DatasourceTest, ConfiguringWhileOpeningFinishes) {
  const std::string id = testing::UniqueName("race");
  ConfigDatasource(id, "u:p@tcp(127.0.0.1:1)/a", "mysql", "mysql", "", "");
  std::atomic<bool> stop{false};
  std::thread opener([&] {
    while (!stop) {
      auto [db, item, dna, err] = OpenDBConnWithChangeDNA(id);
      if (!err) {
        EXPECT_TRUE(db != nullptr);
      }
    }
  });
  for (int i = 0; i < 200; i++) {
    ConfigDatasource(id, "u:p@tcp(127.0.0.1:1)/a" + std::to_string(i % 2), "mysql", "mysql", "", "");
  }
  stop = true;
  opener.join();
  auto [db, item, dna, err] = OpenDBConnWithChangeDNA(id);
  ASSERT_FALSE(err);
  EXPECT_FALSE(db->IsClosed());
  RemoveDatasource(id);
}

}  // namespace
}  // namespace db_utils
