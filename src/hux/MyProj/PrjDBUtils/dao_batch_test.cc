/*
 * Runs the batch writers of DAOHelper against a real MySQL table. A test takes a helper from the
 * fixture, runs a batch, checks the returned count, statement and error, then reads the table
 * back. Row joins id, name and code with '|'. An error value tests true when it is set, so
 * EXPECT_FALSE(r.err) means success.
 */
#include <gtest/gtest.h>

#include "hux/MyProj/PrjDBUtils/dao_helper.h"
#include "hux/MyProj/PrjDBUtils/dao_testing.h"

namespace PrjDBUtils {
namespace {

class DAOBatchTest : public testing::DAOTest {};

TEST_F(DAOBatchTest, BatchUpdateFollowsUptype) {
  DAOHelperPtr d = Dao();
  // Kind 0 leaves the choice to "__uptype": 2 inserts record 1, 1 updates record 2. The second
  // one's failure keeps the count at 1 and record 1 in the table, as no transaction is open.
  ExecResult r = d->BatchUpdate(JSON(R"([{"id":1,"name":"a","__uptype":2},{"id":2,"__uptype":1}])"), table_, "id",
                                "", "", 0, nullptr);
  EXPECT_TRUE(r.err);  // the update of record 2 has nothing to set: the empty statement is refused
  EXPECT_EQ(r.n, 1);
  EXPECT_EQ(r.sql, "");
  EXPECT_EQ(Row(1), "1|a|NULL");

  // Kind 2 outranks the records' "__uptype" of 1, so both are inserted. The list may also sit
  // under "list" in an object.
  r = d->BatchUpdate(JSON(R"({"list":[{"id":2,"__uptype":1},{"id":3,"__uptype":1}]})"), table_, "id", "", "", 2,
                     nullptr);
  ASSERT_FALSE(r.err) << r.err.Error();
  EXPECT_EQ(r.n, 2);
  EXPECT_EQ(Count(), 3);

  std::vector<int> kinds;
  // With no "__uptype" the key is probed: id 3 exists and takes "__update", id 4 does not and
  // takes "__insert".
  r = d->BatchUpdate(JSON(R"([{"id":3,"name":"c","__insert":{"code":"i"},"__update":{"code":"u"}},
                              {"id":4,"name":"d","__insert":{"code":"i"},"__update":{"code":"u"}}])"),
                     table_, "id", "name", "", 0, [&](db_utils::RecUpdateUpbuilder&, int kind, const wrapper::SuperValue&) {
                       kinds.push_back(kind);
                       return true;
                     });
  ASSERT_FALSE(r.err) << r.err.Error();
  EXPECT_EQ(Row(3), "3|NULL|u");  // name is in the update ignore list
  EXPECT_EQ(Row(4), "4|d|i");
  EXPECT_EQ(kinds, (std::vector<int>{db_utils::kBuildUpdate, db_utils::kBuildInsert}));
  EXPECT_EQ(d->BatchUpdate(JSON("[]"), "", "id", "", "", 0, nullptr).err.Error(), "请指定更新表名");
  EXPECT_FALSE(d->BatchUpdate(JSON("{}"), table_, "id", "", "", 0, nullptr).err);
}

TEST_F(DAOBatchTest, UpdateBatchInOneTransactionRollsBack) {
  DAOHelperPtr d = Dao();
  // "____upflag" counts the other way round from "__uptype": here 1 inserts.
  wrapper::SuperValue params =
      JSON(R"({"trans":1,"list":[{"id":1,"name":"a","____upflag":1},{"id":1,"name":"dup","____upflag":1}]})");
  ExecResult r = d->UpdateBatch(params, nullptr);
  // The rollback undoes record 1 too, hence 0 and not 1.
  EXPECT_EQ(r.n, 0);
  EXPECT_NE(r.err.Error().find("Error 1062"), std::string::npos) << r.err.Error();
  EXPECT_EQ(r.sql, "INSERT INTO " + table_ + " (id,name) VALUES(1,'dup')");
  EXPECT_EQ(Count(), 0);
  // The flags are removed from the caller's own value, the failed record's included.
  EXPECT_FALSE(params.ValueByPath("list.0").Exists("____upflag"));
  EXPECT_FALSE(params.ValueByPath("list.1").Exists("____upflag"));
}

// The batch's own transaction cannot begin while the caller's is open: the
// call fails before any record and the caller's transaction stays as it was.
TEST_F(DAOBatchTest, UpdateBatchFailsWhenItsTransactionCannotBegin) {
  DAOHelperPtr d = Dao();
  ASSERT_FALSE(d->PrepareDBConn());
  ASSERT_FALSE(d->DBConn->BeginTrans());
  ASSERT_FALSE(d->ExecSQL("INSERT INTO " + table_ + " (id, name) VALUES (9,'callers')").err);
  wrapper::SuperValue params =
      JSON(R"({"trans":1,"list":[{"id":1,"name":"a","____upflag":1},{"id":1,"name":"dup","____upflag":1}]})");
  ExecResult r = d->UpdateBatch(params, nullptr);
  EXPECT_EQ(r.err.Error(), "Tx already begun!");
  EXPECT_EQ(r.n, 0);
  // The same handle sees its own uncommitted row, so "9" alone proves that no record of the list
  // got in.
  EXPECT_EQ(d->GetFirstValAsString("SELECT GROUP_CONCAT(id) FROM " + table_, "").first, "9");
  ASSERT_TRUE(d->DBConn->currTx);
  EXPECT_FALSE(d->DBConn->RollBack());
  EXPECT_EQ(Count(), 0);
}

TEST_F(DAOBatchTest, UpdateBatchIgnoringErrorsGoesOn) {
  Exec("INSERT INTO " + table_ + " (id, name) VALUES (1,'a')");
  DAOHelperPtr d = Dao();
  int failures = 0;
  // The whitelist drops code from the first record, whose update counts 1. The repeated id 1 goes
  // to the callback, id 2 is probed and inserted, and id 3 matches no row: 1 + 0 + 1 + 0 = 2.
  ExecResult r = d->UpdateBatch(
      JSON(R"({"ignoreerr":1,"fields":"name","list":[{"id":1,"name":"a2","code":"no"},{"id":1,"____upflag":1},
               {"id":2,"name":"b"},{"id":3,"name":"c","____upflag":2}]})"),
      [&](const std::string&, const corekit::Error&) {
        failures++;
        return true;
      });
  EXPECT_FALSE(r.err);
  EXPECT_EQ(failures, 1);
  EXPECT_EQ(r.n, 2);  // the update of row 3 matches nothing
  EXPECT_EQ(Row(1), "1|a2|NULL");
  EXPECT_EQ(Row(2), "2|b|NULL");
  // The batch's "fields" stays set on the helper after the call, with the key field added.
  EXPECT_EQ(d->Fields, "name;id;");
}

TEST_F(DAOBatchTest, PlainStatements) {
  DAOHelperPtr d = Dao();
  ExecResult r = d->ExecuteBatchSQL({"  ", "INSERT INTO " + table_ + " (id) VALUES (1)\r\n"});
  EXPECT_EQ(r.n, 1);
  // The failing statement ends the run: the INSERT behind it is not executed, so the table stays
  // empty.
  r = d->ExecuteBatchSQL({"DELETE FROM " + table_ + "\r\n", "bad sql", "INSERT INTO " + table_ + " (id) VALUES (2)"});
  EXPECT_EQ(r.n, -1);
  EXPECT_EQ(r.sql, "bad sql");
  EXPECT_EQ(Count(), 0);  // no transaction of its own: the DELETE stays done
  r = d->ExecSQL("bad sql");
  EXPECT_EQ(r.n, -1);
  EXPECT_EQ(r.sql, "bad sql");
  EXPECT_EQ(d->ExecSQL("INSERT INTO " + table_ + " (id) VALUES (3)").n, 1);
}

}  // namespace
}  // namespace PrjDBUtils
