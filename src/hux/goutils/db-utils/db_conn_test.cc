/*
 * Exercises DBConn against a real MySQL server: the cap, transactions, hooks, procedure calls,
 * batches, stale handles, readers, and the helpers that write records or create tables. The
 * fixture gives each test a datasource and a table of its own, and hands out handles that share
 * that datasource's pool. Rows are counted through a separate handle, so an open transaction on
 * the main one does not show in the count. The cap is process-wide, and the test that lowers it
 * sets it again at its end.
 */
#include "hux/goutils/db-utils/db_conn.h"

#include <gtest/gtest.h>

#include "corekit/bytes.h"
#include "corekit/tasks/test_waits.h"
#include "hux/goutils/db-utils/datasource.h"
#include "hux/goutils/db-utils/db_testing.h"

namespace db_utils {
namespace {

class DBConnTest : public ::testing::Test {
 protected:
  // The order matters: the datasource must be configured before it can be opened, and the handle
  // must exist before the table is created through it.
  void SetUp() override {
    QUORIN_REQUIRE_MYSQL_IN_SETUP(dsn_);
    ds_ = testing::UniqueName("ds");
    table_ = testing::UniqueName("conn");
    ConfigDatasource(ds_, dsn_, "mysql", "mysql", "", "");
    auto [db, item, dna, err] = OpenDBConnWithChangeDNA(ds_);
    ASSERT_FALSE(err) << err.Error();
    item_ = item;
    conn_ = Handle();
    ASSERT_FALSE(conn_->ExecSql("CREATE TABLE " + table_ + " (id INT PRIMARY KEY, name VARCHAR(20))").second);
  }
  void TearDown() override {
    // SetUp may end before it makes a handle, and then there is no table to drop.
    if (!conn_) return;
    // A fresh handle is needed: the test may have closed the old one, made it stale, or left hooks
    // on it that refer to locals of the test body, which are gone by now.
    conn_ = Handle();
    conn_->ExecSql("DROP TABLE IF EXISTS " + table_);
    conn_->Close();
    RemoveDatasource(ds_);
  }
  // A handle on the datasource's shared pool, bound to its generation.
  DBConnPtr Handle() {
    // Opened anew on each call, so the handle is bound to the generation current at that moment.
    // EXPECT is used below because ASSERT cannot return from a function with a result.
    auto [db, item, dna, err] = OpenDBConnWithChangeDNA(ds_);
    EXPECT_FALSE(err);
    DBConnPtr c = NewDBConnWithDriverName(db, "mysql", "mysql");
    // The flag starts at 1, which would make the first handle to close take the shared pool down
    // with it.
    c->CloseDBFlag = 0;
    c->ConfigChangeDNA(ChangeDNAOf(item));
    return c;
  }
  // Sees committed rows only, as it reads on its own handle outside any transaction of conn_. A
  // failed statement gives -1, so a missing table is not mistaken for an empty one.
  int64_t Count() { return Handle()->GetFirstValAsInt64(-1, "SELECT COUNT(*) FROM " + table_); }
  // The row for id 3 is (3,'n3'); the readers' expectations build on this pattern. A failed ASSERT
  // leaves only this helper, not the calling test.
  void Insert(int id) {
    ASSERT_FALSE(conn_->ExecSql("INSERT INTO " + table_ + " VALUES (" + std::to_string(id) + ",'n" +
                                std::to_string(id) + "')")
                     .second);
  }

  std::string dsn_, ds_, table_;
  dbconn_itemPtr item_;
  DBConnPtr conn_;
};

// The cap bounds the connections of each datasource's pool: one that is
// busy up to its bound leaves another datasource's statements alone.
TEST_F(DBConnTest, TheCapBoundsEachDatasourceOnItsOwn) {
  // Must come before the pools below are opened, since a pool takes its bound from the cap when it
  // opens.
  ConfigDBConnBlock(2);
  const std::string other = testing::UniqueName("capother");
  ConfigDatasource(other, dsn_, "mysql", "mysql", "", "");
  const std::string busy = testing::UniqueName("capbusy");
  ConfigDatasource(busy, dsn_, "mysql", "mysql", "", "");
  auto [busyDB, berr] = OpenDBConn(busy);
  ASSERT_FALSE(berr);
  // Each open transaction keeps a connection to itself, so two of them use up the bound of 2.
  auto [t1, e1] = busyDB->Begin();
  auto [t2, e2] = busyDB->Begin();
  ASSERT_FALSE(e1 || e2);
  EXPECT_EQ(busyDB->GetStats().open, 2);
  auto [otherDB, oerr] = OpenDBConn(other);
  ASSERT_FALSE(oerr);
  // If both datasources drew on one common bound, nothing would be left for this statement.
  EXPECT_FALSE(otherDB->Query("SELECT 1").second);
  // The transactions are ended first, so their connections are free before the datasource is
  // removed.
  t1->Rollback();
  t2->Rollback();
  RemoveDatasource(busy);
  RemoveDatasource(other);
  // The cap outlives the test, so a larger one is set for those that follow.
  ConfigDBConnBlock(64);
}

TEST_F(DBConnTest, TransactionsCommitRollBackAndAutoDone) {
  ASSERT_FALSE(conn_->BeginTrans());
  ASSERT_FALSE(conn_->ExecSql("INSERT INTO " + table_ + " VALUES (1,'a')").second);
  EXPECT_FALSE(conn_->Commit());
  // Commit ended the transaction, so neither a second Commit nor a RollBack finds one.
  EXPECT_EQ(conn_->Commit().Error(), "None tx!");
  EXPECT_EQ(conn_->RollBack().Error(), "None tx!");
  EXPECT_EQ(Count(), 1);

  ASSERT_FALSE(conn_->BeginTrans());
  conn_->ExecSql("INSERT INTO " + table_ + " VALUES (2,'b')");
  // The duplicate key makes the last statement a failure, so AutoDoneTrans rolls back, and the
  // first insert of 2, which had succeeded, goes with it. The count stays at 1.
  EXPECT_TRUE(conn_->ExecSql("INSERT INTO " + table_ + " VALUES (2,'b')").second);
  EXPECT_FALSE(conn_->AutoDoneTrans());  // rolled back
  EXPECT_EQ(Count(), 1);

  ASSERT_FALSE(conn_->BeginTrans());
  EXPECT_TRUE(conn_->ExecSql("INSERT INTO nosuch_table VALUES (1)").second);
  conn_->ExecSql("INSERT INTO " + table_ + " VALUES (3,'c')");
  EXPECT_FALSE(conn_->AutoDoneTrans());  // only the last statement counts: committed
  // Rows 1 and 3 are stored.
  EXPECT_EQ(Count(), 2);

  ASSERT_FALSE(conn_->BeginTrans());
  conn_->ExecSql("INSERT INTO " + table_ + " VALUES (4,'d')");
  EXPECT_FALSE(conn_->Close());  // rolls back; the shared pool stays open
  EXPECT_EQ(Count(), 2);
  // A new handle can still reach the server, which shows that Close left the pool open.
  EXPECT_FALSE(Handle()->Ping());
}

TEST_F(DBConnTest, ASecondBeginTransLeavesTheOpenTransactionAlone) {
  ASSERT_FALSE(conn_->BeginTrans());
  Insert(1);
  EXPECT_EQ(conn_->BeginTrans().Error(), "Tx already begun!");
  // Goes into the transaction opened first. Had the refused BeginTrans replaced or ended it, the
  // Commit below would not leave both rows.
  Insert(2);
  EXPECT_FALSE(conn_->Commit());
  EXPECT_EQ(Count(), 2);
}

TEST_F(DBConnTest, HooksSeeEveryStatement) {
  std::vector<std::string> after;
  conn_->OnAfterExecuteSQLFunc = [&](std::string_view sql, const corekit::Error& err, const corekit::Args&) {
    after.push_back(std::string(sql) + (err ? " failed" : ""));
  };
  // Applies to queries only: the inserts that follow would be syntax errors with " LIMIT 1" behind
  // them.
  conn_->OnQrySQLFunc = [](std::string& sql, const corekit::Args&) { sql += " LIMIT 1"; };
  Insert(1);
  Insert(2);
  auto [list, err] = conn_->GetRowList("SELECT id FROM " + table_ + " ORDER BY id");
  ASSERT_FALSE(err);
  EXPECT_EQ(list.size(), 1u);  // rewritten before it ran
  // The after hook receives the statement as the caller wrote it, without the " LIMIT 1" that was
  // run.
  EXPECT_EQ(after.back(), "SELECT id FROM " + table_ + " ORDER BY id");
  conn_->ExecSql("bad statement");
  EXPECT_EQ(after.back(), "bad statement failed");
  EXPECT_TRUE(conn_->LastOperaError());
}

TEST_F(DBConnTest, OpenProcRendersValuesAsLiteralsByDialect) {
  const std::string proc = testing::UniqueName("p_list");
  ASSERT_FALSE(conn_->ExecSql("CREATE PROCEDURE " + proc + " (a INT, b VARCHAR(50)) SELECT a, b").second);
  // The second value holds a quote that would end its literal early if pasted in unchanged. The
  // quote is doubled in the statement, so the server reads the whole value as one string.
  auto [rows, sql, err] = conn_->OpenProc(proc, corekit::MakeArgs(1, "2'); DROP TABLE " + table_ + "; --"));
  ASSERT_FALSE(err) << err.Error();
  EXPECT_EQ(sql, "call " + proc + " (1,'2''); DROP TABLE " + table_ + "; --')");
  ASSERT_TRUE(rows->Next());
  EXPECT_EQ(std::any_cast<corekit::Bytes>(rows->Values()[1]).str(), "2'); DROP TABLE " + table_ + "; --");
  // Count would give -1 if the table had been dropped.
  EXPECT_EQ(Count(), 0);  // the table is still there

  // The dialect follows dbtype, not the driver: the driver stays mysql while the statement is
  // built in the mssql form.
  DBConn mssql(conn_->db, "mysql", "mssql");
  mssql.CloseDBFlag = 0;  // the pool is the datasource's
  auto [r2, sql2, err2] = mssql.OpenProc("p_list", corekit::MakeArgs(1, 2));
  EXPECT_EQ(sql2, "exec p_list 1,2");
  EXPECT_TRUE(err2);  // MySQL has no exec

  int ran = 0;
  DBConn other(conn_->db, "mysql", "oracle");
  other.CloseDBFlag = 0;
  other.OnAfterExecuteSQLFunc = [&](std::string_view, const corekit::Error&, const corekit::Args&) { ran++; };
  auto [r3, sql3, err3] = other.OpenProc("p_list", corekit::MakeArgs(1, 2));
  // An unknown dialect fails before a statement is run, so the hook is not called and ran stays 0.
  EXPECT_EQ(err3.Error(), "unkown drivername:oracle for DBConn.OpenProc p_list 1,2");
  EXPECT_EQ(ran, 0);
  // The name cannot be rendered as a literal like the values, so one that is no identifier is
  // refused.
  EXPECT_EQ(std::get<2>(conn_->OpenProc("p; DROP TABLE x", {})).Error(), "非法的表名[p; DROP TABLE x]");
  conn_->ExecSql("DROP PROCEDURE " + proc);
}

TEST_F(DBConnTest, Batches) {
  const std::string ins = "INSERT INTO " + table_ + " VALUES ";
  // Blank statements are skipped without an error, and the line break behind the insert does no
  // harm.
  auto r = conn_->ExecuteBatchSQL({"", "  \r\n", ins + "(1,'a')\r\n"});
  EXPECT_FALSE(r.err);
  EXPECT_EQ(r.n, 1);

  std::vector<int64_t> failed;
  // Index 0 fails on the key stored above, and returning true lets the batch go on. The blank adds
  // nothing and the last two add 1 each, so the sum is 2.
  int64_t sum = conn_->ExecuteBatchSQLEx(
      [&](int64_t i, const std::string&, const corekit::Error&) {
        failed.push_back(i);
        return true;
      },
      {ins + "(1,'dup')", "", ins + "(2,'b')", ins + "(3,'c')"});
  EXPECT_EQ(sum, 2);
  EXPECT_EQ(failed, (std::vector<int64_t>{0}));

  r = conn_->ExecuteBatchSQLWithTrans({ins + "(4,'d')", " " + ins + "(4,'dup') ", ins + "(5,'e')"});
  EXPECT_EQ(r.n, -1);
  // The failing statement is reported without the blanks around it.
  EXPECT_EQ(r.sql, ins + "(4,'dup')");
  // Rows 1, 2 and 3 remain from the batches before; the 4 inserted ahead of the failure is gone,
  // and 5 was not stored.
  EXPECT_EQ(Count(), 3);  // the first one was rolled back

  // The separator at the end leaves an empty last piece, which is skipped; n sums both inserts.
  r = conn_->ExecSqlsWithSpliter(ins + "(6,'f');" + ins + "(7,'g');", ";");
  EXPECT_EQ(r.n, 2);
}

TEST_F(DBConnTest, StaleHandlesFailAfterReconfigurationAndNewOnesWork) {
  const int32_t before = item_->changDNA.load();
  DBConnPtr stale = Handle();
  DBConnPtr inTx = Handle();
  // The transaction has to begin before the datasource changes, as it must already hold its
  // connection by then.
  ASSERT_FALSE(inTx->BeginTrans());
  EXPECT_FALSE(stale->IsClosed());
  // The changed connection text raises the generation by one, which every handle bound to the old
  // one can see.
  EXPECT_TRUE(ConfigDatasource(ds_, dsn_ + "&loc=UTC", "mysql", "mysql", "", ""));
  EXPECT_EQ(item_->changDNA.load(), before + 1);
  EXPECT_TRUE(stale->IsClosed());
  // Statements and readers give the same error, since both find the handle out of date.
  EXPECT_EQ(stale->ExecSql("SELECT 1").second, ErrDBClosed());
  EXPECT_EQ(stale->GetFirstVal("SELECT 1").second, ErrDBClosed());
  EXPECT_FALSE(inTx->ExecSql("SELECT 1").second);  // its transaction keeps its connection
  EXPECT_FALSE(inTx->Commit());
  EXPECT_FALSE(stale->Close());
  // The handle from SetUp belongs to the old generation as well, so it is replaced before use.
  conn_ = Handle();
  EXPECT_FALSE(conn_->IsClosed());
  EXPECT_EQ(conn_->GetFirstValAsInt64(0, "SELECT 5"), 5);
}

TEST_F(DBConnTest, Readers) {
  for (int i = 1; i <= 3; i++) Insert(i);
  const std::string all = "SELECT id, name FROM " + table_ + " ORDER BY id";
  auto first = [](const RowValues&, const corekit::Error&) { return false; };
  // The row at which the callback stops is counted, hence 1 and not 0.
  EXPECT_EQ(conn_->RangeRows(first, all).first, 1);
  EXPECT_EQ(conn_->RangeRows([](const RowValues&, const corekit::Error&) { return true; }, all).first, 3);
  std::vector<int64_t> seen;
  auto [n, err] = conn_->RangeRowsEx(
      [&](int64_t i, const RowValues& v, const Columns& cols, const corekit::Error&) {
        EXPECT_EQ(cols, (Columns{"id", "name"}));
        // Packs index and id into one number: row 0 with id 1 gives 1, row 1 with id 2 gives 12.
        // The callback returns false at index 1, so id 3 is not visited and n is 2.
        seen.push_back(i * 10 + v[0].AsInt64(0));
        return i < 1;
      },
      all);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(seen, (std::vector<int64_t>{1, 12}));

  // Two ways to the default: here no row matches, and in the next line the statement itself fails
  // on an unknown column.
  EXPECT_EQ(conn_->GetFirstValAsInt64(7, "SELECT id FROM " + table_ + " WHERE id=99"), 7);
  EXPECT_EQ(conn_->GetFirstValAsInt64(7, "SELECT nope FROM " + table_), 7);
  EXPECT_EQ(conn_->GetFirstValAsStr("d", all), "1");
  // The result has two columns, so index 5 fails on the first row, before a value is collected.
  auto [idx, idxErr] = conn_->GetColumnIdxVals(5, all);
  EXPECT_TRUE(idx.empty());
  EXPECT_TRUE(idxErr);
  EXPECT_EQ(conn_->GetColumnIdxVals(1, all).first.at(2).AsString(""), "n3");
  EXPECT_EQ(conn_->GetFirstColAsStringList("SELECT name FROM " + table_ + " ORDER BY id").first,
            (std::vector<std::string>{"n1", "n2", "n3"}));
  EXPECT_EQ(conn_->GetFirstColAsInt64List("SELECT id FROM " + table_ + " ORDER BY id").first,
            (std::vector<int64_t>{1, 2, 3}));
  // A NULL is an error for the typed lists, not an empty string.
  auto [nulls, nullErr] = conn_->GetFirstColAsStringList("SELECT NULL");
  EXPECT_TRUE(nullErr);
  auto [times, timeErr] = conn_->GetFirstColAsTimeList("SELECT CAST('2024-01-02 03:04:05' AS DATETIME)");
  ASSERT_FALSE(timeErr) << timeErr.Error();
  EXPECT_EQ(times.at(0), corekit::Time::Date(2024, 1, 2, 3, 4, 5, 0, corekit::Zone::UTC()));
  EXPECT_EQ(conn_->GetRowCount(all).first, 3);
  EXPECT_EQ(conn_->GetColumnsByTable(table_).first, (Columns{"id", "name"}));
  // Refused by the name check, before a statement is built.
  EXPECT_EQ(conn_->GetColumnsByTable("x where 1").second.Error(), "非法的表名[x where 1]");
  EXPECT_EQ(conn_->GetRowList(all).first.size(), 3u);
  // Set by the GetRowList call just above; the other readers used in this test do not set
  // lastRows.
  EXPECT_EQ(conn_->lastRows.size(), 3u);
  auto [row, cols, rowErr] = conn_->GetFirstRowWithColumns(all);
  EXPECT_EQ(row.at(1).AsString(""), "n1");
}

TEST_F(DBConnTest, UpdateOrInsertByKey) {
  RecUpdateUpbuilder b;
  b.SetValue("id", int64_t{1});
  b.SetValue("name", std::string("first"));
  // No row has id 1 yet, so the probe finds nothing and the record is inserted.
  UpOrInsertResult r = conn_->ExecuteUpOrInsertByDBEx(b, "id", table_);
  EXPECT_EQ(r.kind, kBuildInsert);
  EXPECT_EQ(r.n, 1);
  EXPECT_EQ(r.sql, "INSERT INTO " + table_ + " (id,name) VALUES(1,'first')");
  // Setting the same field again replaces its value. The key is now in the table, so the next call
  // updates, with id in the condition and not among the assignments.
  b.SetValue("name", std::string("second"));
  r = conn_->ExecuteUpOrInsertByDBEx(b, "id", table_);
  EXPECT_EQ(r.kind, kBuildUpdate);
  EXPECT_EQ(r.sql, "UPDATE " + table_ + " SET name='second' WHERE id=1");
  EXPECT_EQ(conn_->GetFirstValAsStr("", "SELECT name FROM " + table_), "second");
  // Without a value for id no condition can be built, so not even the probe runs and the kind
  // stays 0.
  RecUpdateUpbuilder none;
  none.SetValue("name", std::string("x"));
  int ran = 0;
  conn_->OnAfterExecuteSQLFunc = [&](std::string_view, const corekit::Error&, const corekit::Args&) { ran++; };
  r = conn_->ExecuteUpOrInsertByDBEx(none, "id", table_);
  EXPECT_EQ(r.kind, 0);
  EXPECT_EQ(r.err.Error(), "需要指定更新主键的值");
  EXPECT_EQ(ran, 0);
}

TEST_F(DBConnTest, TableChecksCreateWhatIsMissing) {
  int ran = 0;
  conn_->OnAfterExecuteSQLFunc = [&](std::string_view, const corekit::Error&, const corekit::Args&) { ran++; };
  EXPECT_EQ(conn_->CheckTableIsExists(table_).first, 1);
  // Reset so that the next count covers CheckCreateTable alone.
  ran = 0;
  EXPECT_FALSE(conn_->CheckCreateTable(table_, "CREATE TABLE $rep_table$ (id INT)"));
  EXPECT_EQ(ran, 1);  // only the probe

  const std::string fresh = testing::UniqueName("fresh");
  // Both marks become the new name, so the first statement creates the table and the second fails
  // because it now exists.
  auto [sql, err] = conn_->CheckCreateTable2(
      fresh, "CREATE TABLE $rep_table$ (id INT); CREATE TABLE $rep_table$ (id INT)");
  EXPECT_FALSE(err) << err.Error();  // "Error 1050" of the second statement counts as success
  EXPECT_EQ(conn_->CheckTableIsExists(fresh).first, 1);
  // An error here means that the column is missing, which is the starting point for the next call.
  EXPECT_TRUE(conn_->CheckTableFieldIsExists(fresh, "code"));
  // The default is passed as SQL text, so it brings its own quotes.
  auto [fsql, ferr] = conn_->CheckCreateTableField2(fresh, "code", "VARCHAR(8)", "'x'", true, "id");
  EXPECT_FALSE(ferr) << ferr.Error();
  EXPECT_FALSE(conn_->CheckTableFieldIsExists(fresh, "code"));
  // The table name is written into the script by hand, as this call does not replace a mark.
  auto [f2sql, f2err] = conn_->CheckCreateTableField(fresh, "more", "ALTER TABLE " + fresh + " ADD COLUMN more INT");
  EXPECT_FALSE(f2err);
  // The order shows that code was placed after id, while more, added without a position, came
  // last.
  EXPECT_EQ(conn_->GetColumnsByTable(fresh).first, (Columns{"id", "code", "more"}));
  conn_->ExecSql("DROP TABLE " + fresh);

  // Nothing is expected to listen on this port, so the failure shows up only when the first
  // statement needs a connection.
  auto [db, openErr] = SqlOpen("mysql", "u:p@tcp(127.0.0.1:1)/x");
  DBConn down(db, "mysql", "mysql");
  int downRan = 0;
  down.OnAfterExecuteSQLFunc = [&](std::string_view, const corekit::Error&, const corekit::Args&) { downRan++; };
  auto [dsql, derr] = down.CheckCreateTable2("t", "CREATE TABLE $rep_table$ (id INT)");
  EXPECT_TRUE(IsDBError(derr)) << derr.Error();
  // One statement ran, the probe; the script was held back because the server could not be
  // reached.
  EXPECT_EQ(downRan, 1);
}

}  // namespace
}  // namespace db_utils
