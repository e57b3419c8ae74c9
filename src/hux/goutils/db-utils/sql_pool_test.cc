#include "hux/goutils/db-utils/sql_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "corekit/bytes.h"
#include "corekit/tasks/test_waits.h"
#include "hux/goutils/db-utils/db_testing.h"
#include "hux/goutils/db-utils/row_scan.h"
#include "hux/goutils/utils/logger_testing.h"

namespace db_utils {
namespace {

std::string Text(const std::any& v) { return std::any_cast<corekit::Bytes>(v).str(); }

class SqlPoolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dsn_ = testing::TestDSN("parseTime=true&loc=UTC");
    if (dsn_.empty()) {
      if (corekit::testing::UnderCI()) FAIL() << "QUORIN_TEST_MYSQL not set under CI";
      GTEST_SKIP() << "QUORIN_TEST_MYSQL not set: start scripts/test-services.sh";
    }
    auto [db, err] = SqlOpen("mysql", dsn_);
    ASSERT_FALSE(err) << err.Error();
    db_ = db;
    table_ = testing::UniqueName("pool");
    ASSERT_FALSE(db_->Exec("CREATE TABLE " + table_ + " (id INT PRIMARY KEY, name VARCHAR(20), b BLOB, "
                           "flag BIT(1), at DATETIME(3))").second);
  }
  void TearDown() override {
    if (db_ && !db_->IsClosed()) db_->Exec("DROP TABLE IF EXISTS " + table_);
  }
  int64_t Count() {
    auto [rows, err] = db_->Query("SELECT COUNT(*) FROM " + table_);
    EXPECT_FALSE(err);
    return std::stoll(Text(GetRowFirstVal1(*rows).first));
  }
  std::string dsn_;
  SqlDBPtr db_;
  std::string table_;
};

TEST_F(SqlPoolTest, RowsCarryNullBytesBitsAndTimes) {
  ASSERT_FALSE(db_->Exec("INSERT INTO " + table_ + " VALUES (1, NULL, 0x00FF, b'1', '2024-01-02 03:04:05.120')")
                   .second);
  auto [rows, err] = db_->Query("SELECT id, name, b, flag, at FROM " + table_);
  ASSERT_FALSE(err) << err.Error();
  EXPECT_EQ(rows->Columns(), (std::vector<std::string>{"id", "name", "b", "flag", "at"}));
  EXPECT_EQ(rows->ColumnTypes()[0].DatabaseTypeName, "INT");
  EXPECT_EQ(rows->ColumnTypes()[1].DatabaseTypeName, "VARCHAR");
  EXPECT_EQ(rows->ColumnTypes()[2].DatabaseTypeName, "BLOB");
  EXPECT_EQ(rows->ColumnTypes()[4].DatabaseTypeName, "DATETIME");
  ASSERT_TRUE(rows->Next());
  const auto& v = rows->Values();
  EXPECT_EQ(Text(v[0]), "1");
  EXPECT_FALSE(v[1].has_value());
  EXPECT_EQ(Text(v[2]), std::string("\x00\xFF", 2));
  EXPECT_EQ(Text(v[3]), std::string("\x01", 1));
  const auto at = std::any_cast<corekit::Time>(v[4]);
  EXPECT_EQ(at, corekit::Time::Date(2024, 1, 2, 3, 4, 5, 120000000, corekit::Zone::UTC()));
  EXPECT_FALSE(rows->Next());
}

TEST_F(SqlPoolTest, ArgumentsBecomeLiterals) {
  auto [res, err] = db_->Exec("INSERT INTO " + table_ + " (id, name) VALUES (?, ?)", corekit::MakeArgs(7, "a'?"));
  ASSERT_FALSE(err) << err.Error();
  EXPECT_EQ(res.rowsAffected, 1);
  auto [rows, qerr] = db_->Query("SELECT name FROM " + table_ + " WHERE name='a''?' AND id=?", corekit::MakeArgs(7));
  ASSERT_FALSE(qerr) << qerr.Error();
  EXPECT_EQ(Text(GetRowFirstVal1(*rows).first), "a'?");
  EXPECT_EQ(db_->Exec("SELECT ?", corekit::MakeArgs(1, 2)).second.Error(), "sql: expected 1 arguments, got 2");
}

TEST_F(SqlPoolTest, TransactionsCommitAndRollBack) {
  auto [tx, err] = db_->Begin();
  ASSERT_FALSE(err) << err.Error();
  ASSERT_FALSE(tx->Exec("INSERT INTO " + table_ + " (id) VALUES (1)").second);
  EXPECT_FALSE(tx->Rollback());
  EXPECT_EQ(tx->Commit(), ErrTxDone());
  EXPECT_EQ(Count(), 0);

  auto [tx2, err2] = db_->Begin();
  ASSERT_FALSE(err2);
  ASSERT_FALSE(tx2->Exec("INSERT INTO " + table_ + " (id) VALUES (2)").second);
  EXPECT_FALSE(tx2->Commit());
  EXPECT_EQ(Count(), 1);
}

TEST_F(SqlPoolTest, ServerErrorsCarryTheirNumber) {
  auto [res, err] = db_->Exec("CREATE TABLE " + table_ + " (id INT)");
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Code(), 1050);
  EXPECT_NE(err.Error().find("Error 1050"), std::string::npos) << err.Error();
  EXPECT_FALSE(IsNetworkErrorCode(err.Code()));
  EXPECT_TRUE(db_->Exec("").second);  // the server refuses an empty statement
}

TEST_F(SqlPoolTest, KeepsTwoIdleConnections) {
  std::vector<SqlTxPtr> txs;
  for (int i = 0; i < 4; i++) {
    auto [tx, err] = db_->Begin();
    ASSERT_FALSE(err);
    txs.push_back(tx);
  }
  EXPECT_EQ(db_->GetStats().open, 4);
  for (auto& tx : txs) tx->Commit();
  EXPECT_EQ(db_->GetStats().open, 2);
  EXPECT_EQ(db_->GetStats().idle, 2);
}

// A bounded query reads no more than its bound, however long the result:
// past the bound the statement is ended on the server instead of being
// read to its end, and the connection is reused like one within the bound.
TEST_F(SqlPoolTest, BoundedQueriesStopReadingAtTheBound) {
  ASSERT_FALSE(db_->Exec("SET STATEMENT max_recursive_iterations=100000 FOR INSERT INTO " + table_ + " (id, name) WITH RECURSIVE s(n) AS (SELECT 1 UNION ALL "
                         "SELECT n+1 FROM s WHERE n<5000) SELECT n, CONCAT('r', n) FROM s").second);
  const std::string sql = "SELECT id, name, b FROM " + table_ + " ORDER BY id";
  auto [cut, err] = db_->Query(sql, {}, 11);
  ASSERT_FALSE(err) << err.Error();
  EXPECT_EQ(cut->RowCount(), 11);
  EXPECT_FALSE(cut->AtEnd());
  int64_t seen = 0;
  while (cut->NextRaw()) {
    seen++;
    EXPECT_EQ(cut->Text(1), "r" + std::to_string(seen));
    EXPECT_TRUE(cut->IsNull(2));
  }
  EXPECT_EQ(seen, 11);
  EXPECT_EQ(db_->GetStats().idle, 2);  // kept, and the one that ended the statement
  auto [all, aerr] = db_->Query(sql, {}, 5000);  // exactly the bound: whole
  ASSERT_FALSE(aerr);
  EXPECT_EQ(all->RowCount(), 5000);
  EXPECT_TRUE(all->AtEnd());
  ASSERT_TRUE(all->Next());
  EXPECT_EQ(Text(all->Values()[0]), "1");
  EXPECT_EQ(db_->GetStats().idle, 2);
  EXPECT_EQ(db_->GetStats().open, 2);
  auto [none, nerr] = db_->Query("SELECT id FROM " + table_ + " WHERE id < 0", {}, 3);
  ASSERT_FALSE(nerr);
  EXPECT_EQ(none->RowCount(), 0);
  EXPECT_EQ(Count(), 5000);
}

// The server's count of connections whose running statement holds marker.
int64_t ServerConnectionsRunning(SqlDB& admin, const std::string& marker) {
  auto [rows, err] = admin.Query("SELECT COUNT(*) FROM information_schema.processlist WHERE info LIKE ?",
                                 {"%" + marker + "%"});
  EXPECT_FALSE(err);
  return err ? -1 : std::stoll(Text(GetRowFirstVal1(*rows).first)) - 1;  // less the count itself
}

// Many slow statements at once take no more server connections than the
// pool's bound: the others wait for one, and one that waits past its
// bound fails with a clear error instead of taking another.
TEST_F(SqlPoolTest, ServerConnectionsStayWithinTheBound) {
  SqlPoolSettings capped;
  capped.maxOpen = 3;
  capped.maxWait = std::chrono::seconds(60);
  auto [db, err] = SqlOpen("mysql", dsn_ + "&maxWaiters=9", capped);
  ASSERT_FALSE(err);
  const std::string marker = testing::UniqueName("slow");
  std::atomic<int> done{0}, failed{0};
  std::vector<std::thread> clients;
  for (int i = 0; i < 12; i++) {
    clients.emplace_back([&, db = db] {
      auto [rows, qerr] = db->Query("SELECT SLEEP(0.2) AS " + marker);
      if (qerr) failed++;
      done++;
    });
  }
  int64_t most = 0;
  while (done < 12) most = std::max(most, ServerConnectionsRunning(*db_, marker));
  for (auto& t : clients) t.join();
  EXPECT_EQ(failed, 0);
  EXPECT_GE(most, 1);
  EXPECT_LE(most, 3);
  EXPECT_LE(db->GetStats().open, 3);

  SqlPoolSettings brief = capped;
  brief.maxOpen = 1;
  brief.maxWait = std::chrono::milliseconds(50);
  auto [one, oerr] = SqlOpen("mysql", dsn_, brief);
  ASSERT_FALSE(oerr);
  auto [tx, terr] = one->Begin();
  ASSERT_FALSE(terr);
  EXPECT_EQ(one->Query("SELECT 1").second.Error(), "sql: all 1 connections busy");
  tx->Rollback();
  EXPECT_FALSE(one->Query("SELECT 1").second);
}

// A result cut at its bound ends on the server at once, so the server's
// thread does not go on writing the rest to a connection nobody reads. With
// a second connection free the statement is killed and its connection
// reused: the server then holds no more connections than the pool counts.
// Without one the connection is reset, which the server notices at its
// next write.
TEST_F(SqlPoolTest, ResultsCutAtTheBoundEndOnTheServer) {
  const std::string name = testing::UniqueName("cut");
  ASSERT_FALSE(db_->Exec("CREATE DATABASE " + name).second);
  const size_t at = dsn_.find("/quorin_test");
  const std::string dsn = dsn_.substr(0, at) + "/" + name + dsn_.substr(at + std::string("/quorin_test").size());
  auto serverConnections = [&] {
    auto [rows, err] = db_->Query("SELECT COUNT(*) FROM information_schema.processlist WHERE db = ?", {name});
    EXPECT_FALSE(err);
    return err ? -1 : std::stoll(Text(GetRowFirstVal1(*rows).first));
  };
  struct Case {
    int64_t maxOpen;
    int64_t reused;  // connections the pool keeps
  } cases[] = {{2, 2}, {1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.maxOpen);
    SqlPoolSettings settings;
    settings.maxOpen = c.maxOpen;
    auto [pool, err] = SqlOpen("mysql", dsn, settings);
    ASSERT_FALSE(err);
    const std::string marker = testing::UniqueName("rest");
    const std::string sql = "SELECT REPEAT('x', 1000) AS " + marker + " FROM seq_1_to_2000000";
    int64_t most = 0;
    for (int i = 0; i < 10; i++) {
      auto [rows, qerr] = pool->Query(sql, {}, 11);
      ASSERT_FALSE(qerr) << qerr.Error();
      EXPECT_EQ(rows->RowCount(), 11);
      EXPECT_FALSE(rows->AtEnd());
      if (c.reused > 0) most = std::max<int64_t>(most, serverConnections());
    }
    EXPECT_LE(most, c.maxOpen);
    EXPECT_EQ(pool->GetStats().open, c.reused);
    EXPECT_TRUE(tasks::Eventually([&] { return ServerConnectionsRunning(*db_, marker) == 0; }))
        << ServerConnectionsRunning(*db_, marker);
    if (c.reused > 0) {
      EXPECT_FALSE(pool->Query("SELECT 1").second);
    }
  }
  db_->Exec("DROP DATABASE " + name);
}

// A result costs no more than the connection text's byte bound, whatever
// its shape: many rows are refused as they arrive, the statement ends on
// the server, and the pool goes on; one cell larger than the bound is
// refused by the client as its packet starts (the connection is dropped);
// a write's rows are dropped as they come; a query that wants one row
// reads one.
TEST_F(SqlPoolTest, ResultsPastTheByteBoundAreRefusedAsTheyArrive) {
  auto [pool, err] = SqlOpen("mysql", dsn_ + "&maxResultBytes=100000");
  ASSERT_FALSE(err);
  const std::string marker = testing::UniqueName("bytes");
  struct Case {
    const char* name;
    std::string sql;
    bool lost;  // refused by the client's packet bound
  } cases[] = {
      {"many rows", "SELECT REPEAT('x', 1000) AS " + marker + " FROM seq_1_to_2000000", false},
      {"one huge cell", "SELECT REPEAT('x', 3000000) AS " + marker, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto [rows, qerr] = pool->Query(c.sql);
    if (c.lost) {
      EXPECT_TRUE(IsNetworkErrorCode(qerr.Code())) << qerr.Error();
    } else {
      EXPECT_EQ(qerr.Error(), "sql: result larger than 100000 bytes");
    }
    EXPECT_EQ(rows, nullptr);
    EXPECT_TRUE(tasks::Eventually([&] { return ServerConnectionsRunning(*db_, marker) == 0; }));
    auto [one, oerr] = pool->Query("SELECT 1");
    ASSERT_FALSE(oerr) << oerr.Error();
  }
  auto [within, werr] = pool->Query("SELECT REPEAT('x', 1000) FROM seq_1_to_99");
  ASSERT_FALSE(werr) << werr.Error();
  EXPECT_EQ(within->RowCount(), 99);
  auto [res, xerr] = pool->Exec("SELECT REPEAT('x', 1000) FROM seq_1_to_20000");
  EXPECT_FALSE(xerr) << xerr.Error();
  auto [first, ferr] = pool->Query("SELECT REPEAT('x', 1000) FROM seq_1_to_20000", {}, 1);
  ASSERT_FALSE(ferr) << ferr.Error();
  EXPECT_EQ(first->RowCount(), 1);
}

// Few statements wait for a connection: past the text's maxWaiters the
// next one is refused at once, however long maxWait would let it wait,
// and the log notes refusals once a minute, not once each.
TEST_F(SqlPoolTest, WaitersPastTheBoundAreRefusedAtOnce) {
  utils::testing::ScopedCaptureLogger log;
  const std::vector<int> cases = {0, 1, 3};
  for (int waiters : cases) {
    SCOPED_TRACE(waiters);
    SqlPoolSettings one;
    one.maxOpen = 1;
    one.maxWait = std::chrono::minutes(10);
    auto [pool, err] = SqlOpen("mysql", dsn_ + "&maxWaiters=" + std::to_string(waiters), one);
    ASSERT_FALSE(err);
    auto [tx, terr] = pool->Begin();
    ASSERT_FALSE(terr) << terr.Error();
    std::atomic<int> served{0};
    std::vector<std::thread> waiting;
    for (int i = 0; i < waiters; i++) {
      waiting.emplace_back([&served, pool = pool] {
        if (!pool->Query("SELECT 1").second) served++;
      });
    }
    EXPECT_TRUE(tasks::Eventually([&] { return pool->Budget()->Waiters() == waiters; }));
    std::atomic<bool> answered{false};
    std::string got;
    std::thread extra([&, pool = pool] {
      got = pool->Query("SELECT 1").second.Error();
      answered = true;
    });
    EXPECT_TRUE(tasks::Eventually([&] { return answered.load(); }));
    if (answered) {
      EXPECT_EQ(pool->Query("SELECT 1").second.Error(), "sql: all 1 connections busy");
    }
    tx->Rollback();  // lets every waiter through
    extra.join();
    for (auto& t : waiting) t.join();
    EXPECT_EQ(got, "sql: all 1 connections busy");
    EXPECT_EQ(served, waiters);
  }
  std::vector<std::string> notes;
  for (const std::string& line : log.logger->Lines()) {
    if (line.find("connections busy") != std::string::npos) notes.push_back(line);
  }
  ASSERT_EQ(notes.size(), cases.size());  // one for each pool's two refusals
  EXPECT_NE(notes[0].find("sql: all 1 connections busy at 127.0.0.1:"), std::string::npos) << notes[0];
}

// Every statement runs under the text's time limit, also on a connection
// that went back to the pool, whose reset cleared the session's variables.
TEST_F(SqlPoolTest, StatementsEndAtTheTimeLimit) {
  SqlPoolSettings one;
  one.maxIdle = 1;
  auto [pool, err] = SqlOpen("mysql", dsn_ + "&maxStatementTime=200ms", one);
  ASSERT_FALSE(err);
  for (int i = 0; i < 2; i++) {
    auto [rows, qerr] = pool->Query("SELECT SLEEP(30)");
    EXPECT_EQ(qerr.Code(), 1969) << qerr.Error();
    auto [limit, lerr] = pool->Query("SELECT @@max_statement_time");
    ASSERT_FALSE(lerr);
    EXPECT_EQ(Text(GetRowFirstVal1(*limit).first), "0.200000");
  }
  EXPECT_EQ(pool->GetStats().open, 1);
}

// A server that accepts and never answers, or trickles a greeting that
// never ends, fails a statement within the connect timeout, instead of
// holding it and its thread: the timeout bounds the whole login, not each
// read of it.
TEST(SqlSilentServerTest, FailsWithinTheConnectTimeout) {
  struct Case {
    const char* name;
    std::chrono::milliseconds trickle;
    const char* params;
  } cases[] = {
      {"silent", {}, ""},
      {"trickled greeting", std::chrono::milliseconds(200), "?timeout=1s&readTimeout=1s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::SilentServer silent(c.trickle);
    ASSERT_NE(silent.Port(), 0);
    auto [pool, err] = SqlOpen("mysql", "u:p@tcp(127.0.0.1:" + std::to_string(silent.Port()) + ")/db" + c.params);
    ASSERT_FALSE(err);
    std::atomic<bool> answered{false};
    corekit::Error got;
    std::thread statement([&, pool = pool] {
      got = pool->Query("SELECT 1").second;
      answered = true;
    });
    EXPECT_TRUE(tasks::Eventually([&] { return answered.load(); }));
    silent.HangUp();  // ends a statement that would wait for ever
    statement.join();
    EXPECT_TRUE(IsNetworkErrorCode(got.Code())) << got.Error();
  }
}

// A connection goes back as a new one: what a statement changed in its
// session (autocommit, variables, the backslash mode) does not reach the
// next statement, and writes made under autocommit=0 are not left to be
// lost when the connection closes.
TEST_F(SqlPoolTest, SessionStateDoesNotReachTheNextStatement) {
  SqlPoolSettings one;
  one.maxIdle = 1;
  one.maxOpen = 1;
  auto [db, err] = SqlOpen("mysql", dsn_, one);
  ASSERT_FALSE(err);
  auto first = [&](const std::string& sql) {
    auto [rows, qerr] = db->Query(sql);
    EXPECT_FALSE(qerr) << qerr.Error();
    auto [v, verr] = GetRowFirstVal1(*rows);
    return v.has_value() ? Text(v) : std::string("NULL");
  };
  ASSERT_FALSE(db->Exec("SET autocommit=0").second);
  EXPECT_EQ(first("SELECT @@autocommit"), "1");
  ASSERT_FALSE(db->Exec("SET autocommit=0").second);
  ASSERT_FALSE(db->Exec("INSERT INTO " + table_ + " (id) VALUES (1)").second);
  EXPECT_EQ(Count(), 1);  // on the fixture's own pool: committed
  ASSERT_FALSE(db->Exec("SET @leak='x', sql_mode='NO_BACKSLASH_ESCAPES'").second);
  EXPECT_EQ(first("SELECT @leak"), "NULL");
  EXPECT_EQ(first("SELECT 'a\\'b'"), "a'b");
  EXPECT_EQ(first("SELECT @@character_set_client"), "utf8mb4");
  EXPECT_EQ(db->GetStats().open, 1);
}

// After a quiet night the server has dropped every idle connection: the
// statement still runs, on a new one.
TEST_F(SqlPoolTest, IdleConnectionsTheServerDroppedAreNotAnError) {
  SqlPoolSettings settings;
  settings.maxIdle = 3;
  auto [db, err] = SqlOpen("mysql", dsn_, settings);
  ASSERT_FALSE(err);
  std::vector<SqlTxPtr> txs;
  std::vector<std::string> ids;
  for (int i = 0; i < 3; i++) {
    auto [tx, terr] = db->Begin();
    ASSERT_FALSE(terr);
    auto [rows, qerr] = tx->Query("SELECT CONNECTION_ID()");
    ASSERT_FALSE(qerr);
    ids.push_back(Text(GetRowFirstVal1(*rows).first));
    txs.push_back(tx);
  }
  for (auto& tx : txs) tx->Commit();
  ASSERT_EQ(db->GetStats().idle, 3);
  std::string list;
  for (const std::string& id : ids) {
    ASSERT_FALSE(db_->Exec("KILL " + id).second);
    list += (list.empty() ? "" : ",") + id;
  }
  ASSERT_TRUE(tasks::Eventually([&] {
    auto [rows, perr] = db_->Query("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID IN (" + list + ")");
    return !perr && Text(GetRowFirstVal1(*rows).first) == "0";
  }));
  auto [rows, qerr] = db->Query("SELECT 7");
  ASSERT_FALSE(qerr) << qerr.Error();
  EXPECT_EQ(Text(GetRowFirstVal1(*rows).first), "7");
}

// A pool that nothing uses any more gives its connections back to the
// server once they have been idle long enough; without an age they stay.
TEST_F(SqlPoolTest, IdleConnectionsAgeOut) {
  SqlPoolSettings settings;
  settings.maxIdleTime = std::chrono::milliseconds(50);
  auto [db, err] = SqlOpen("mysql", dsn_, settings);
  ASSERT_FALSE(err);
  auto [rows, qerr] = db->Query("SELECT CONNECTION_ID()");
  ASSERT_FALSE(qerr) << qerr.Error();
  const std::string id = Text(GetRowFirstVal1(*rows).first);
  ASSERT_EQ(db->GetStats().idle, 1);
  ASSERT_TRUE(tasks::Eventually([&] {
    db->CloseAgedIdle();
    return db->GetStats().open == 0;
  }));
  EXPECT_TRUE(tasks::Eventually([&] {
    auto [n, perr] = db_->Query("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = " + id);
    return !perr && Text(GetRowFirstVal1(*n).first) == "0";
  }));
  db_->CloseAgedIdle();
  EXPECT_EQ(db_->GetStats().idle, 1);
}

TEST_F(SqlPoolTest, ClosedPoolRefusesStatementsButOpenTransactionEnds) {
  auto [tx, err] = db_->Begin();
  ASSERT_FALSE(err);
  ASSERT_FALSE(db_->Close());
  EXPECT_EQ(db_->Query("SELECT 1").second, ErrDBClosed());
  EXPECT_EQ(db_->Exec("SELECT 1").second, ErrDBClosed());
  EXPECT_EQ(db_->Begin().second, ErrDBClosed());
  EXPECT_FALSE(tx->Exec("SELECT 1").second);
  EXPECT_FALSE(tx->Rollback());
  EXPECT_EQ(db_->GetStats().open, 0);
  auto [db2, err2] = SqlOpen("mysql", dsn_);
  db2->Exec("DROP TABLE IF EXISTS " + table_);
}

TEST(SqlOpenTest, OpenChecksOnlyTheText) {
  EXPECT_EQ(SqlOpen("postgres", "/db").second.Error(), "sql: unknown driver \"postgres\"");
  EXPECT_TRUE(SqlOpen("mysql", "nodb").second);
  // Nothing listens on port 1: the open succeeds, the first statement fails.
  auto [db, err] = SqlOpen("mysql", "u:p@tcp(127.0.0.1:1)/x");
  ASSERT_FALSE(err);
  auto [rows, qerr] = db->Query("SELECT 1");
  ASSERT_TRUE(qerr);
  EXPECT_TRUE(IsNetworkErrorCode(qerr.Code())) << qerr.Error();
}

}  // namespace
}  // namespace db_utils
