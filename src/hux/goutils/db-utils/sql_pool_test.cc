#include "hux/goutils/db-utils/sql_pool.h"

#include <gtest/gtest.h>

#include "corekit/bytes.h"
#include "corekit/tasks/test_waits.h"
#include "hux/goutils/db-utils/db_testing.h"
#include "hux/goutils/db-utils/row_scan.h"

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
