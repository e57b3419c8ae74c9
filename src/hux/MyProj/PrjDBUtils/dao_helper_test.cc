/*
 * Tests single-record writes, name checks and the life of the connection handle against a real
 * MySQL table. The fixture's helper writes to table_ with id as its key; the tests compare the
 * returned statement and count, then read the rows back with Row, Text and Count. Callbacks set on
 * a helper collect what they are told, so that the kinds reported (1 update, 2 insert, 3 delete)
 * can be compared too. Tests that change datasources or the connection bound touch state outside
 * the helper and put it back themselves.
 */
#include "hux/MyProj/PrjDBUtils/dao_helper.h"

#include <gtest/gtest.h>

#include "corekit/catch_panic.h"
#include "hux/MyProj/PrjDBUtils/dao_testing.h"

namespace PrjDBUtils {
namespace {

class DAOHelperTest : public testing::DAOTest {};

TEST_F(DAOHelperTest, InsertWritesTableColumnsOnly) {
  DAOHelperPtr d = Dao();
  std::vector<int64_t> kinds;
  d->AfterUpdateFunc = [&](DAOHelper&, const wrapper::SuperValue&, int64_t kind, int64_t, const std::string&,
                           const corekit::Error&) { kinds.push_back(kind); };
  // NAME matches the column name whatever its case and keeps its spelling in the statement. x is
  // no column of the table and code is null, so neither is written.
  ExecResult r = d->Insert(JSON(R"({"id":1,"NAME":"a","x":2,"code":null})"), "", nullptr);
  ASSERT_FALSE(r.err) << r.err.Error();
  EXPECT_EQ(r.n, 1);
  EXPECT_EQ(r.sql, "INSERT INTO " + table_ + " (NAME,id) VALUES('a',1)");
  EXPECT_EQ(Row(1), "1|a|NULL");
  // The lower-cased column list of the last write stays on the helper.
  EXPECT_EQ(d->TableColumns, (std::vector<std::string>{"id", "name", "code", "at", "flag"}));

  // The ignore list takes name out, while the "__insert" member at is written although the record
  // itself has no such member.
  r = d->Insert(JSON(R"({"id":2,"name":"b","code":"c","__insert":{"at":"$now$"}})"), "name", nullptr);
  ASSERT_FALSE(r.err) << r.err.Error();
  EXPECT_EQ(Row(2), "2|NULL|c");
  EXPECT_NE(Text("SELECT at FROM " + table_ + " WHERE id=2"), "<none>");
  EXPECT_EQ(kinds, (std::vector<int64_t>{2, 2}));

  EXPECT_EQ(d->InsertEx2(JSON("{}"), table_, "", nullptr, nullptr).err.Error(), "请指定更新的数据");
  EXPECT_EQ(d->InsertEx2(JSON(R"({"id":3})"), "", "", nullptr, nullptr).err.Error(), "请指定更新表名");
  // A check that answers false stops the insert without an error; the count of 2 below shows that
  // nothing was written.
  EXPECT_FALSE(d->InsertEx2(JSON(R"({"id":3})"), table_, "", [](db_utils::DBConn&) { return false; }, nullptr).err);
  EXPECT_EQ(Count(), 2);
}

TEST_F(DAOHelperTest, KeyMapWhitelistAndUpdates) {
  DAOHelperPtr d = Dao();
  d->ConfKeyMap(corekit::MakeArgs("nm", "name"));
  // The entry "skip" has no '=' and so names no column for that member.
  d->ConfigKeyMapEx("cd=code;skip");
  EXPECT_THROW(d->ConfKeyMap(corekit::MakeArgs("odd")), corekit::Panic);
  ASSERT_FALSE(d->Insert(JSON(R"({"id":1,"nm":"a","cd":"c","skip":"s"})"), "", nullptr).err);
  EXPECT_EQ(Row(1), "1|a|c");

  d->ConfigFields("name");
  EXPECT_EQ(d->Fields, "name;id;");
  // The whitelist holds column names: nm passes as name, while cd maps to code and is dropped. The
  // key id is on the list too and ends up in the WHERE clause.
  ExecResult r = d->UpdateEx(JSON(R"({"id":1,"nm":"a2","cd":"c2"})"), "", nullptr, nullptr);
  ASSERT_FALSE(r.err) << r.err.Error();
  EXPECT_EQ(r.sql, "UPDATE " + table_ + " SET name='a2' WHERE id=1");
  EXPECT_EQ(Row(1), "1|a2|c");
  d->ConfigFields("");

  // A null member is left out of the update, so name keeps "a2"; code is set through the control
  // object.
  r = d->UpdateEx(JSON(R"({"id":1,"name":null,"__update":{"code":"u"}})"), "", nullptr, nullptr);
  ASSERT_FALSE(r.err);
  EXPECT_EQ(Row(1), "1|a2|u");
  r = d->UpdateEx(JSON(R"({"id":1})"), "", nullptr, nullptr);
  EXPECT_EQ(r.sql, "");
  EXPECT_TRUE(r.err);  // the server refuses the empty statement
}

TEST_F(DAOHelperTest, InsertOrUpdateAndAfterUpdateCallbacks) {
  DAOHelperPtr d = Dao();
  std::vector<std::string> seen;
  d->AfterUpdateFuncEx = [&](DaoUpdateRecord& up) {
    seen.push_back(std::to_string(up.Uptype) + ":" + std::to_string(up.Upcnt) + ":" + up.UpdateTable);
    // The row is already written when this error is set, so the third write below returns it along
    // with a count of 1.
    if (up.Data.StringByName("name", "") == "bad") up.Err = corekit::NewError("refused afterwards");
  };
  // No row has id 1 yet, so the probe chooses the insert and "__insert" applies. The second call
  // finds the row and takes "__update" instead.
  ExecResult r = d->InsertOrUpdate(JSON(R"({"id":1,"name":"a","__insert":{"code":"ins"},"__update":{"code":"up"}})"),
                                   "", "", nullptr, nullptr);
  ASSERT_FALSE(r.err) << r.err.Error();
  EXPECT_EQ(Row(1), "1|a|ins");
  r = d->InsertOrUpdate(JSON(R"({"id":1,"name":"b","__insert":{"code":"ins"},"__update":{"code":"up"}})"), "", "",
                        nullptr, nullptr);
  ASSERT_FALSE(r.err);
  EXPECT_EQ(Row(1), "1|b|up");
  std::vector<int> kinds;
  r = d->InsertOrUpdateEx2(JSON(R"({"id":2,"name":"bad"})"), table_, "id", "", "",
                           [&](db_utils::DBConn&, int kind, db_utils::RecUpdateUpbuilder&) { kinds.push_back(kind); });
  EXPECT_EQ(r.err.Error(), "refused afterwards");
  EXPECT_EQ(r.n, 1);
  EXPECT_EQ(kinds, (std::vector<int>{db_utils::kBuildInsert}));
  EXPECT_EQ(seen, (std::vector<std::string>{"2:1:" + table_, "1:1:" + table_, "2:1:" + table_}));
  // Without a value for the key there is nothing to probe by, and the call is refused.
  EXPECT_EQ(d->InsertOrUpdateEx2(JSON(R"({"name":"x"})"), table_, "id", "", "", nullptr).err.Error(),
            "需要指定更新主键的值");
}

TEST_F(DAOHelperTest, DeleteNeedsACondition) {
  Exec("INSERT INTO " + table_ + " (id, name) VALUES (1,'a'),(2,'b')");
  DAOHelperPtr d = Dao();
  int ran = 0;
  d->AfterUpdateFunc = [&](DAOHelper&, const wrapper::SuperValue&, int64_t kind, int64_t, const std::string&,
                           const corekit::Error&) { ran += kind == 3; };
  // The key list asks for id and the record has none. Without this refusal the statement would
  // have no condition and would empty the table.
  EXPECT_EQ(d->Delete(JSON(R"({"name":"a"})"), "id", nullptr).err.Error(), "没有指定删除条件");
  // With an empty key list the record's own members form the condition.
  ExecResult r = d->Delete(JSON(R"({"name":"a"})"), "", nullptr);
  EXPECT_EQ(r.sql, "DELETE FROM " + table_ + "  WHERE name='a'");
  EXPECT_EQ(r.n, 1);
  // The callback can supply the condition: x is no column, and id=2 comes from the builder.
  r = d->Delete(JSON(R"({"x":1})"), "id", [](db_utils::RecUpdateUpbuilder& b) { b.SetValue("id", int64_t{2}); });
  EXPECT_EQ(r.n, 1);
  // Three deletes were asked for, but the refused one never reached the callback.
  EXPECT_EQ(ran, 2);
  EXPECT_EQ(Count(), 0);
}

TEST_F(DAOHelperTest, NamesFromOutsideMustBeIdentifiers) {
  DAOHelperPtr d = Dao();
  // The bad names come in by different routes: the table argument, the key list, a control object
  // and a delete condition. Control members skip the column filter, so the name check has to catch
  // them.
  struct Case {
    const char* name;
    std::function<ExecResult()> run;
    std::string err;
  } cases[] = {
      {"table", [&] { return d->InsertEx2(JSON(R"({"id":1})"), "t; DROP TABLE x", "", nullptr, nullptr); },
       "非法的表名[t; DROP TABLE x]"},
      {"key list", [&] { return d->UpdateEx2(JSON(R"({"id":1})"), table_, "id=1 OR 1", "", nullptr, nullptr); },
       "非法的字段名[id=1 OR 1]"},
      {"insert member",
       [&] { return d->Insert(JSON(R"({"id":1,"__insert":{"name) VALUES(1); --":"x"}})"), "", nullptr); },
       "非法的字段名[name) VALUES(1); --]"},
      {"update member",
       [&] {
         return d->InsertOrUpdate(JSON(R"({"id":1,"__update":{"name='x',code":"y"}})"), "", "", nullptr, nullptr);
       },
       "非法的字段名[name='x',code]"},
      {"delete member", [&] { return d->Delete(JSON(R"({"1=1 OR id":1})"), "", nullptr); }, "非法的字段名[1=1 OR id]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExecResult r = c.run();
    EXPECT_EQ(r.err.Error(), c.err);
    // An empty statement shows that the name was refused before any SQL was put together.
    EXPECT_EQ(r.sql, "");
  }
  EXPECT_EQ(Count(), 0);
  // A table whose columns cannot be read filters nothing: the names are
  // checked all the same.
  d->Updatetable = "nosuch_table";
  // On a table with readable columns "a b" would be dropped as unknown, without an error.
  EXPECT_EQ(d->Insert(JSON(R"({"a b":1})"), "", nullptr).err.Error(), "非法的字段名[a b]");
}

TEST_F(DAOHelperTest, ResetDatasourceGivesTheNextOperationANewHandle) {
  db_utils::ConfigDBConnBlock(1);
  DAOHelperPtr d = Dao();
  ASSERT_FALSE(d->Insert(JSON(R"({"id":1})"), "", nullptr).err);
  // Holding the old handle keeps the object alive, so the new one cannot get the same address and
  // the comparison below means something.
  db_utils::DBConnPtr first = d->DBConn;
  // The changed DSN resets the datasource, which closes the handle under the helper. The next
  // insert notices through PrepareDBConn.
  ConfigDatasourceAll(ds_, dsn_ + "&loc=UTC", "mysql", "", "", "");
  EXPECT_TRUE(first->IsClosed());
  // With a bound of one connection this only finishes when the stale
  // handle gave its connection back first.
  ASSERT_FALSE(d->Insert(JSON(R"({"id":2})"), "", nullptr).err);
  EXPECT_NE(d->DBConn, first);
  EXPECT_FALSE(d->Close());
  // The bound is not a setting of the helper, so a value of 1 would stay in force for the tests
  // that follow.
  db_utils::ConfigDBConnBlock(64);
  EXPECT_EQ(Count(), 2);
}

TEST_F(DAOHelperTest, TwoDatabaseNamesKeepTwoPools) {
  const std::string ds = db_utils::testing::UniqueName("names");
  // The DSN is cut before its database name and gets a placeholder there, which the name given to
  // NewDAOHelperEx replaces.
  ConfigDatasourceAll(ds, dsn_.substr(0, dsn_.find("/quorin_test")) + "/$dbname$", "mysql", "", "", "");
  DAOHelperPtr a = NewDAOHelperEx(ds, "quorin_test");
  DAOHelperPtr b = NewDAOHelperEx(ds, "information_schema");
  EXPECT_EQ(a->connid, ds + "-quorin_test");
  EXPECT_EQ(a->MaxPackageRowCount, 3000);
  EXPECT_EQ(a->GetFirstValAsString("SELECT DATABASE()", "").first, "quorin_test");
  EXPECT_EQ(b->GetFirstValAsString("SELECT DATABASE()", "").first, "information_schema");
  EXPECT_FALSE(a->DBConn->IsClosed());
  // Asked again after b has connected: a must still be on its own database.
  EXPECT_EQ(a->GetFirstValAsString("SELECT DATABASE()", "").first, "quorin_test");
  RemoveDatasource(ds);
}

TEST_F(DAOHelperTest, TransactionsAreTheCallersAndCloseEndsThem) {
  DAOHelperPtr d = Dao();
  ASSERT_FALSE(d->PrepareDBConn());
  ASSERT_FALSE(d->DBConn->BeginTrans());
  ASSERT_FALSE(d->Insert(JSON(R"({"id":1})"), "", nullptr).err);
  // The repeated id makes this the transaction's last statement and a failed one, which decides
  // that Close rolls back. The rollback itself succeeds, so Close returns no error.
  EXPECT_TRUE(d->Insert(JSON(R"({"id":1})"), "", nullptr).err);
  EXPECT_FALSE(d->Close());  // the last statement failed: rolled back
  EXPECT_EQ(Count(), 0);

  // Close dropped the handle, so a new one is needed before DBConn can be used.
  ASSERT_FALSE(d->PrepareDBConn());
  ASSERT_FALSE(d->DBConn->BeginTrans());
  ASSERT_FALSE(d->Insert(JSON(R"({"id":1})"), "", nullptr).err);
  d.reset();  // destruction closes: committed
  EXPECT_EQ(Count(), 1);
}

// A transaction whose commit fails has lost its writes: Close says so.
TEST_F(DAOHelperTest, CloseReportsACommitThatFailed) {
  db_utils::testing::CommitCutter cutter;
  const std::string ds = db_utils::testing::UniqueName("cut");
  // The helper connects through the cutter, while the fixture goes to the server by its own DSN
  // and can still count the rows afterwards.
  ConfigDatasourceAll(ds, cutter.DSN(), "mysql", "", "", "");
  DAOHelperPtr d = NewDAOHelper(ds);
  // NewDAOHelper sets no table, so Insert needs it named here.
  d->Updatetable = table_;
  ASSERT_FALSE(d->PrepareDBConn());
  ASSERT_FALSE(d->DBConn->BeginTrans());
  ASSERT_FALSE(d->Insert(JSON(R"({"id":1})"), "", nullptr).err);
  EXPECT_TRUE(d->Close());
  // One cut confirms that the error above came from the interrupted commit.
  EXPECT_EQ(cutter.Cuts(), 1);
  EXPECT_EQ(Count(), 0);
  RemoveDatasource(ds);
}

}  // namespace
}  // namespace PrjDBUtils
