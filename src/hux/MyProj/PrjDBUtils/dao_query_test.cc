#include <gtest/gtest.h>

#include "corekit/format.h"
#include "hux/MyProj/PrjDBUtils/dao_helper.h"
#include "hux/MyProj/PrjDBUtils/dao_testing.h"

namespace PrjDBUtils {
namespace {

class DAOQueryTest : public testing::DAOTest {
 protected:
  void Fill(int n) {
    std::string sql = "INSERT INTO " + table_ + " (id, name) VALUES ";
    for (int i = 1; i <= n; i++) sql += corekit::Sprintf("%s(%d,'n%d')", i > 1 ? "," : "", i, i);
    ASSERT_FALSE(Exec(sql).err);
  }
};

TEST_F(DAOQueryTest, ListExPacksUpToTheLimit) {
  Fill(3);
  DAOHelperPtr d = Dao();
  wrapper::SuperValue arr = JSON(R"([{"old":1},{"old":2}])");
  auto [n, err] = d->ListEx("SELECT ID, Name, code FROM " + table_ + " ORDER BY id", [&] { return arr; }, nullptr);
  ASSERT_FALSE(err);
  EXPECT_EQ(n, 5);
  EXPECT_EQ(arr.ValueByIndex(2).AsJSONString(true), R"({"id":"1","name":"n1"})");

  wrapper::SuperValue obj = wrapper::NewSVObject();
  EXPECT_EQ(d->ListEx("SELECT id FROM " + table_ + " ORDER BY id", [&] { return obj; }, nullptr).first, 1);
  EXPECT_EQ(obj.StringByName("id", ""), "1");

  d->MaxPackageRowCount = 2;
  wrapper::SuperValue untouched = wrapper::NewSVArray();
  auto [n2, err2] = d->ListEx("SELECT id FROM " + table_, [&] { return untouched; }, nullptr);
  EXPECT_EQ(err2.Error(), "查询数量(3)超出最大允许打包数量(2)");
  EXPECT_EQ(untouched.Length(), 0);
  d->MaxPackageRowCount = 3;
  EXPECT_EQ(d->ListEx("SELECT id FROM " + table_, [&] { return untouched; }, nullptr).first, 3);

  wrapper::SuperValue empty = JSON(R"({"keep":1})");
  EXPECT_EQ(d->QueryData("SELECT id FROM " + table_ + " WHERE id=99", empty, nullptr).first, 0);
  EXPECT_EQ(empty.AsJSONString(true), R"({"keep":1})");

  wrapper::SuperValue first = wrapper::NewSVObject();
  d->QueryPackLowerFieldName = false;
  EXPECT_EQ(d->FirstRecordAsJSON("SELECT ID FROM " + table_, [&] { return first; }, nullptr).first, 3);
  EXPECT_TRUE(first.Exists("id"));
  corekit::Error listErr;
  EXPECT_TRUE(d->List("SELECT nope FROM " + table_, [&] { return untouched; }, [&](const corekit::Error& e) { listErr = e; },
                      nullptr));
  EXPECT_TRUE(listErr);
}

TEST_F(DAOQueryTest, QueryCustomJoinsConditionCountAndPaging) {
  Fill(3);
  DAOHelperPtr d = Dao();
  std::vector<std::string> sqls;
  int64_t total = -1;
  wrapper::SuperValue arr = wrapper::NewSVArray();
  auto run = [&](std::pair<int64_t, int64_t> paging) {
    sqls.clear();
    return d->QueryCustom(
        [&] { return "SELECT COUNT(*) FROM " + table_; },
        [&](db_utils::SQLBuilder& b) { b.AddAny("SELECT id FROM " + table_); },
        [](db_utils::SQLBuilder& b) { b.Gt("id", int64_t{1}); }, [](db_utils::SQLBuilder& b) { b.OrderBy().Desc("id"); },
        [&] { return paging; }, nullptr, [&](std::string& sql) { sqls.push_back(sql); }, [&] { return arr; },
        [&](int64_t t) { total = t; });
  };
  ExecResult r = run({0, 20});
  ASSERT_FALSE(r.err) << r.err.Error();
  EXPECT_EQ(total, 2);
  EXPECT_EQ(sqls, (std::vector<std::string>{"SELECT COUNT(*) FROM " + table_ + " WHERE id>1",
                                            "SELECT id FROM " + table_ + " WHERE id>1 ORDER BY id DESC LIMIT 0, 20 "}));
  EXPECT_EQ(r.n, 2);
  r = run({-1, 20});
  EXPECT_EQ(sqls.back(), "SELECT id FROM " + table_ + " WHERE id>1 ORDER BY id DESC");
  r = run({0, 0});
  EXPECT_EQ(sqls.back(), "SELECT id FROM " + table_ + " WHERE id>1 ORDER BY id DESC");

  std::vector<std::pair<std::string, int>> kinds;
  r = d->QueryCustomEx([&] { return "SELECT COUNT(*) FROM " + table_; }, [&] { return "SELECT id FROM " + table_; },
                       nullptr, [&](std::string& sql, int kind) { kinds.emplace_back(sql, kind); },
                       [&] { return wrapper::NewSVArray(); }, [&](int64_t t) { total = t; });
  EXPECT_EQ(r.n, 3);
  EXPECT_EQ(total, 3);
  EXPECT_EQ(kinds.size(), 2u);
  EXPECT_EQ(kinds[0].second, 1);
}

TEST_F(DAOQueryTest, QueryOrderbyPagesAndFindsOneRecord) {
  Fill(25);
  DAOHelperPtr d = Dao();
  auto fields = [&](db_utils::SQLBuilder& b) { b.AddAny("SELECT id, name FROM " + table_); };
  auto search = [](db_utils::SQLBuilder& b, const std::string& text) { b.Contain("name", text); };
  wrapper::SuperValue reply = wrapper::NewSVObject();
  ExecResult r = d->Query(JSON(R"({"reqcnt":1,"searchval":"n1"})"), reply,
                          [&] { return "SELECT COUNT(*) FROM " + table_; }, fields, search, nullptr, nullptr);
  ASSERT_FALSE(r.err) << r.err.Error();
  EXPECT_EQ(reply.AsInt64("cnt", -1), 11);  // n1, n10 .. n19
  EXPECT_EQ(r.sql, "SELECT id, name FROM " + table_ + " WHERE name LIKE '%n1%' LIMIT 0, 20 ");
  EXPECT_EQ(reply.ValueByName("list").Length(), 11);

  wrapper::SuperValue one = wrapper::NewSVObject();
  r = d->QueryOrderby(JSON(R"({"recid":7,"recfield":"id","reqcnt":1})"), one,
                      [&] { return "SELECT COUNT(*) FROM " + table_; }, fields, search, nullptr, nullptr, nullptr);
  ASSERT_FALSE(r.err) << r.err.Error();
  EXPECT_FALSE(one.Exists("cnt"));
  EXPECT_EQ(r.sql, "SELECT id, name FROM " + table_ + " WHERE `id`=7 LIMIT 0, 20 ");
  EXPECT_EQ(one.ValueByPath("list.0.name").String(), "n7");

  wrapper::SuperValue hostile = wrapper::NewSVObject();
  r = d->QueryOrderby(JSON(R"({"recid":1,"recfield":"id` OR 1=1 OR `id"})"), hostile, nullptr, fields, search,
                      nullptr, nullptr, nullptr);
  EXPECT_TRUE(r.err);  // the whole text is one quoted name the table lacks
  EXPECT_EQ(hostile.ValueByName("list").Length(), 0);

  wrapper::SuperValue paged = wrapper::NewSVObject();
  r = d->Query(JSON(R"({})"), paged, nullptr, fields, search, nullptr, nullptr);
  EXPECT_EQ(paged.ValueByName("list").Length(), 20);
}

// A request cannot page past what one list packs, nor ask for a negative
// window.
TEST_F(DAOQueryTest, PagingWindowsAreBounded) {
  Fill(5);
  DAOHelperPtr d = Dao();
  d->MaxPackageRowCount = 3;
  auto fields = [&](db_utils::SQLBuilder& b) { b.AddAny("SELECT id FROM " + table_); };
  struct Row {
    const char* name;
    const char* request;
    const char* limit;
    int64_t rows;
  } rows[] = {
      {"huge count", R"({"num":1000000})", " LIMIT 0, 3 ", 3},
      {"negative window", R"({"posi":-5,"num":-1})", " LIMIT 0, 0 ", 0},
      {"inside the bound", R"({"posi":1,"num":2})", " LIMIT 1, 2 ", 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    wrapper::SuperValue reply = wrapper::NewSVObject();
    ExecResult r = d->QueryOrderby(JSON(row.request), reply, nullptr, fields, nullptr, nullptr, nullptr, nullptr);
    ASSERT_FALSE(r.err) << r.err.Error();
    EXPECT_EQ(r.sql, "SELECT id FROM " + table_ + row.limit);
    EXPECT_EQ(reply.ValueByName("list").Length(), row.rows);
  }
  ExecResult r = d->QueryCustom(nullptr, fields, nullptr, nullptr, [] { return std::pair<int64_t, int64_t>(0, 1000000); },
                                nullptr, nullptr, [] { return wrapper::NewSVArray(); }, nullptr);
  ASSERT_FALSE(r.err) << r.err.Error();
  EXPECT_EQ(r.sql, "SELECT id FROM " + table_ + " LIMIT 0, 3 ");
  EXPECT_EQ(r.n, 3);
}

// Under the "mssql" dialect the sessions read backslashes as plain
// characters: conditions built for such a handle escape quotes only.
TEST_F(DAOQueryTest, ConditionsOfAnMssqlDatasourceMatchBackslashes) {
  const std::string ds = db_utils::testing::UniqueName("nbe");
  ConfigDatasourceAll(ds, dsn_, "mysql", "mssql", "", "");
  ASSERT_FALSE(Exec("INSERT INTO " + table_ + " (id, name) VALUES (1,'a\\\\b'),(2,'o''\\\\x')").err);
  DAOHelperPtr d = NewDAOHelper(ds);
  auto fields = [&](db_utils::SQLBuilder& b) { b.AddAny("SELECT id FROM " + table_); };
  auto search = [](db_utils::SQLBuilder& b, const std::string& text) { b.Equal("name", text); };
  auto cond = [](db_utils::SQLBuilder& b) { b.CheckAnd().NotEqual("name", std::string("o'\\x")); };
  wrapper::SuperValue reply = wrapper::NewSVObject();
  ExecResult r = d->QueryOrderby(JSON(R"({"searchval":"a\\b"})"), reply, nullptr, fields, search, cond, nullptr,
                                 nullptr);
  ASSERT_FALSE(r.err) << r.err.Error();
  EXPECT_EQ(r.sql, "SELECT id FROM " + table_ + " WHERE name='a\\b' AND name<>'o''\\x' LIMIT 0, 20 ");
  EXPECT_EQ(reply.ValueByName("list").Length(), 1);
  EXPECT_EQ(reply.ValueByPath("list.0.id").String(), "1");
  EXPECT_EQ(d->GetFirstValAsString("SELECT id FROM " + table_ + " WHERE name=?", "", corekit::MakeArgs(std::string("a\\b")))
                .first,
            "1");
  RemoveDatasource(ds);
}

TEST_F(DAOQueryTest, ValuesRowsCountsAndAssertions) {
  Fill(3);
  DAOHelperPtr d = Dao();
  EXPECT_EQ(d->GetFirstValAsString("SELECT name FROM " + table_ + " WHERE id=?", "x", corekit::MakeArgs(2)).first,
            "n2");
  EXPECT_EQ(d->GetFirstValAsInt64("SELECT id FROM " + table_ + " WHERE id=99", 7).first, 7);
  EXPECT_EQ(d->GetFirstValAsInt64("SELECT nope FROM " + table_, 7).first, 7);
  EXPECT_EQ(d->GetFirstRow("SELECT id, name FROM " + table_ + " ORDER BY id").first.at(1).AsString(""), "n1");
  EXPECT_EQ(d->RecordCount("SELECT id FROM " + table_).first, 3);
  EXPECT_EQ(d->AssertNoRecord(*d->DBConn, "exists already", "SELECT id FROM " + table_).Error(), "exists already");
  EXPECT_FALSE(d->AssertNoRecord(*d->DBConn, "x", "SELECT id FROM " + table_ + " WHERE id=99"));
  EXPECT_TRUE(d->AssertNoRecord(*d->DBConn, "x", "SELECT nope FROM " + table_));
  EXPECT_EQ(d->RangeRows("SELECT id FROM " + table_, [](const RowValues&, const corekit::Error&) { return false; })
                .first,
            1);
}

struct Account {
  int64_t Id = 0;
  std::string Name;
  int64_t flag = 0;
  static constexpr auto QvFields() {
    return qvsvalue::FieldList(qvsvalue::Field("Id", &Account::Id, R"(field:"id")"),
                               qvsvalue::Field("Name", &Account::Name, R"(field:"name")"),
                               qvsvalue::Field("flag", &Account::flag, R"(type:"loadflag")"));
  }
};

TEST_F(DAOQueryTest, ReloadPojoListMapDropsObjectsNoRowConfirms) {
  Fill(3);
  DAOHelperPtr d = Dao();
  utils::GSyncMapGroup objects;
  auto create = [] { return std::make_shared<Account>(); };
  auto key = [](const RowValues& row) { return std::any(row.at(0).AsString("")); };
  ASSERT_FALSE(d->ReloadPojoListMap<Account>("SELECT id, name FROM " + table_, create, key, objects));
  EXPECT_EQ(objects.Count(), 3);
  auto second = std::any_cast<std::shared_ptr<Account>>(objects.Get(std::string("2"), std::any()));
  EXPECT_EQ(second->Name, "n2");
  Exec("UPDATE " + table_ + " SET name='two' WHERE id=2");
  Exec("DELETE FROM " + table_ + " WHERE id=3");
  ASSERT_FALSE(d->ReloadPojoListMap<Account>("SELECT id, name FROM " + table_, create, key, objects));
  EXPECT_EQ(objects.Count(), 2);
  EXPECT_EQ(second->Name, "two");  // the same object, refreshed
  EXPECT_EQ(std::any_cast<std::shared_ptr<Account>>(objects.Get(std::string("2"), std::any())), second);
  EXPECT_TRUE(d->ReloadPojoListMap<Account>("SELECT nope FROM " + table_, create, key, objects));
}

}  // namespace
}  // namespace PrjDBUtils
