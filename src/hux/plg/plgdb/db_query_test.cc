#include <gtest/gtest.h>

#include "hux/plg/plgdb/db_base_testing.h"

namespace plgdb {
namespace {

class DBQuery : public testing::DBResources {
 protected:
  void SetUp() override {
    DBResources::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    Rows(R"J((1,'a','m1',1),(2,'b',null,2),(3,'c','{\"k\":[1,2]}',3),(4,'d','not json',4),(5,'e','m5',5),)J"
         R"J((6,'f','m6',6),(7,'g','m7',7),(8,'h','m8',8),(9,'i','m9',9),(10,'j','m10',10))J");
  }
};

TEST_F(DBQuery, Style0AddsConditionsToTheTemplateAndCountsWithTheSameConditions) {
  Resource("s0", R"({"$sel":{"sql":"select $fields$ from $T$ where n > 0","fields":"id,name","orderby":"id",
      "__tracesql":1,"args":{"__fixed":{"f":"memo is not null"},"name":"name=$name$","hi":{"value":"n <= $hi$"}}}})");
  const auto r = Post("s0/list", R"({"page":1,"pagesize":2,"args":{"hi":"6"}})");
  const std::string where = " where n > 0 AND memo is not null AND n <= 6";
  EXPECT_EQ(r.Member("tracesql"), "select count(1) from " + table + where + "\r\nselect id,name from " + table +
                                      where + " ORDER BY id LIMIT 0, 2 \r\n");
  EXPECT_EQ(r.Member("allcount"), "5");
  EXPECT_EQ(r.Member("allpage"), "3");
  EXPECT_EQ(r.json.ValueByName("data").Length(), 2);

  const auto fixedOnly = Post("s0/list", R"({"args":{}})");
  EXPECT_EQ(fixedOnly.json.ValueByName("data").Length(), 9) << fixedOnly.body;
  EXPECT_FALSE(fixedOnly.json.Exists("allcount"));
}

TEST_F(DBQuery, WindowsAndCountsFollowPagePosiAndReqcnt) {
  Resource("w", R"({"$sel":{"sql":"select $fields$ from $T$","fields":"id","orderby":"id"}})");
  auto ids = [](const Reply& r) {
    std::string out;
    r.json.ValueByName("data").Range([&](std::string_view, const wrapper::SuperValue& row) {
      out += row.StringByName("id", "") + ",";
      return true;
    });
    return out;
  };
  const auto posi = Post("w/list", R"({"posi":5,"num":3,"page":1})");
  EXPECT_EQ(ids(posi), "6,7,8,");
  EXPECT_EQ(posi.Member("allcount"), "10");
  const auto page0 = Post("w/list", R"({"page":0})");
  EXPECT_EQ(ids(page0), "1,2,3,4,5,6,7,8,9,10,");
  EXPECT_EQ(page0.Member("allcount"), "10");
  const auto noCount = Post("w/list", R"({"page":2,"pagesize":4,"reqcnt":0})");
  EXPECT_EQ(ids(noCount), "5,6,7,8,");
  EXPECT_FALSE(noCount.json.Exists("allcount"));
  const auto get = Post("w/get", R"({"page":1})");
  EXPECT_EQ(get.Member("data.id"), "1");
  EXPECT_FALSE(get.json.Exists("allcount"));
  const auto single = Post("w/list", R"({"__single":"first"})");
  EXPECT_EQ(single.Member("first.id"), "1") << single.body;
  // A page whose first row no offset can count is an empty page.
  for (const char* body : {R"({"page":4611686018427387904,"pagesize":4})",
                           R"({"page":9223372036854775807,"pagesize":9223372036854775807})",
                           R"({"page":3,"pagesize":4611686018427387904})"}) {
    SCOPED_TRACE(body);
    const auto far = Post("w/list", body);
    EXPECT_EQ(far.Member("code"), "0") << far.body;
    EXPECT_EQ(ids(far), "");
    EXPECT_EQ(far.Member("allcount"), "10");
  }
}

// "__dbname" is a plain database name that only fills "$dbname$" of the
// connection text; anything else is refused before any connection.
TEST_F(DBQuery, DatabaseNamesArePlainAndFillOnlyTheConnectionPlaceholder) {
  const std::string dsn = db_utils::testing::TestDSN("");
  const std::string named = table + "_named";
  Configure(R"({"datasource":[{"id":")" + named + R"(","connstring":")" +
            dsn.substr(0, dsn.rfind('/')) + R"(/$dbname$"}],"request-dbnames":"information_schema;quorin_test"})");
  Resource("own", R"({"$sel":{"sql":"select id, database() as db from $T$ where id=1"}})");
  Resource("named", R"({"__datasource":")" + named + R"(","$sel":{"sql":"select database() as db"}})");
  struct Case {
    const char* res;
    std::string dbname;
    const char* db;  // null: refused
  } cases[] = {
      {"named", "information_schema", "information_schema"},
      {"named", "quorin_test", "quorin_test"},
      {"own", "information_schema", "quorin_test"},
      {"named", "x@tcp(127.0.0.1:1)/quorin_test", nullptr},
      {"named", "quorin_test?allowAllFiles=true", nullptr},
      {"own", "x@tcp(127.0.0.1:1)/quorin_test", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.res) + " " + c.dbname);
    const auto r = Post(std::string(c.res) + "/list", R"({"__dbname":")" + c.dbname + R"("})");
    if (c.db == nullptr) {
      EXPECT_EQ(r.Member("msg"), "非法的数据库名[" + c.dbname + "]") << r.body;
      EXPECT_EQ(r.Member("errcode"), "504");
    } else {
      EXPECT_EQ(r.Member("data.0.db"), c.db) << r.body;
    }
  }
  Configure(R"({"datasource":[{"id":")" + named + R"(","connstring":""}]})");
}

// A request names only the plugin's default datasource, its resource's
// or a listed one, and only listed databases, on every operation.
TEST_F(DBQuery, RequestsNameOnlyListedDatasourcesAndDatabases) {
  const std::string dsn = db_utils::testing::TestDSN("");
  const std::string listed = table + "_listed", other = table + "_other";
  Configure(R"({"datasource":[{"id":")" + listed + R"(","connstring":")" + dsn + R"("},{"id":")" + other +
            R"(","connstring":")" + dsn + R"("}],"request-datasources":")" + listed +
            R"(","request-dbnames":"quorin_test"})");
  Resource("r", R"({"$sel":{"sql":"select id from $T$"},"$exec":{"sql":"update $T$ set n=n where id=1"},
      "$update":{"table":"$T$","keyfields":"id"}})");
  Resource("own", R"({"__datasource":")" + other + R"(","$sel":{"sql":"select id from $T$"}})");
  struct Ask {
    std::string res, member, value, err;
  };
  for (const Ask& a : {
           Ask{"r", "__datasource", table, ""},
           Ask{"r", "__datasource", listed, ""},
           Ask{"r", "__datasource", other, "不允许的数据源[" + other + "]"},
           Ask{"r", "__datasource", table + "_LISTED", "不允许的数据源[" + table + "_LISTED]"},
           Ask{"own", "__datasource", table, ""},  // the resource's own wins
           Ask{"r", "__dbname", "quorin_test", ""},
           Ask{"r", "__dbname", "QUORIN_TEST", ""},
           Ask{"r", "__dbname", "information_schema", "不允许的数据库[information_schema]"},
           Ask{"r", "__dbname", "Information_Schema", "不允许的数据库[Information_Schema]"},
       }) {
    for (const std::string op : {"/list", "/get", "/exec", "/update"}) {
      if (a.res == "own" && op != "/list") continue;
      SCOPED_TRACE(a.res + op + " " + a.member + "=" + a.value);
      const std::string ask = R"(")" + a.member + R"(":")" + a.value + R"(")";
      auto r = Post(a.res + op, "{" + ask + R"(,"args":{"id":1},"data":{"id":1,"n":1}})");
      EXPECT_EQ(r.Member("msg"), a.err.empty() ? "<none>" : a.err) << r.body;
      // The same named in the query.
      auto q = Post(a.res + op + "?" + a.member + "=" + a.value, R"({"args":{"id":1},"data":{"id":1,"n":1}})");
      EXPECT_EQ(q.Member("msg"), a.err.empty() ? "<none>" : a.err) << q.body;
    }
  }
}

TEST_F(DBQuery, Style0SubstitutionRulesAreLiteralsAndMustRulesStopBeforeAnyStatement) {
  Resource("c", R"({"$sel":{"sql":"select id,name from $T$ where memo=$m$ and name<>'$now$'","__tracesql":1,
      "args":{"conf":{"m":{"must":true}}}}})");
  const auto missing = Post("c/list", R"({"args":{}})");
  EXPECT_EQ(missing.Member("errcode"), "504");
  EXPECT_EQ(missing.Member("msg"), "[m] 必须指定一个值");
  EXPECT_FALSE(missing.json.Exists("tracesql"));
  const auto r = Post("c/list", R"({"args":{"m":"m5' or '1'='1"}})");
  EXPECT_EQ(r.json.ValueByName("data").Length(), 0) << r.body;
  EXPECT_NE(r.Member("tracesql").find("memo='m5'' or ''1''=''1' and name<>'20"), std::string::npos) << r.body;
  EXPECT_EQ(Post("c/list", R"({"args":{"m":"m5"}})").Member("data.0.name"), "e");
}

TEST_F(DBQuery, Style1FillsPlaceholdersOrderAndPage) {
  Resource("s1", R"({"$sel":{"type":1,"sql":"select id,name from $T$ where n >= $min$ and '$none$'='' order by $ORDERBY$ $PAGE$",
      "countsql":"select count(1) from $T$ where n >= $min$","orderby":"id desc","__tracesql":1}})");
  const auto r = Post("s1/list", R"({"page":2,"pagesize":3,"args":{"min":"2"}})");
  EXPECT_EQ(r.Member("allcount"), "9") << r.body;
  EXPECT_EQ(r.Member("data.0.id"), "7") << r.body;
  EXPECT_NE(r.Member("tracesql").find("where n >= 2 and ''='' order by id desc  LIMIT 3, 3 "), std::string::npos)
      << r.body;
  const auto byName = Post("s1/list", R"({"page":2,"pagesize":3,"orderby":"name asc","args":{"min":"2"}})");
  EXPECT_EQ(byName.Member("data.0.id"), "5") << byName.body;
  const auto refused = Post("s1/list", R"({"page":2,"pagesize":3,"orderby":"secret asc","args":{"min":"2"}})");
  EXPECT_EQ(refused.Member("data.0.id"), "7") << refused.body;
}

TEST_F(DBQuery, Style2PutsConditionsIntoItsSlotAndRowsUnderTheListName) {
  Resource("s2", R"({"$sel":{"type":2,"sql":"select id,name from $T$ where 1=1 $CONDI$ $ORDERBY$ $PAGE$",
      "orderby":"id","__tracesql":1,"args":{"where":{"name":"name=$name$"}}}})");
  const auto r = Post("s2/list", R"({"__list_name":"rows","args":{"name":"c"}})");
  EXPECT_EQ(r.Member("rows.0.id"), "3") << r.body;
  EXPECT_NE(r.Member("tracesql").find("where 1=1  AND name='c' ORDER BY id "), std::string::npos) << r.body;
  const auto all = Post("s2/list", "{}");
  EXPECT_EQ(all.json.ValueByName("data").Length(), 10) << all.body;
  EXPECT_NE(all.Member("tracesql").find("where 1=1  ORDER BY id "), std::string::npos) << all.body;
}

TEST_F(DBQuery, JsonFieldsAreParsedAndEmptyResultsKeepTheirShape) {
  Resource("j", R"({"$sel":{"sql":"select id,memo as MEMO from $T$","jsonfields":"memo","orderby":"id",
      "args":{"id":"id=$id$"}}})");
  EXPECT_EQ(Post("j/get", R"({"args":{"id":3}})").Member("data.memo.k.1"), "2");
  const auto bad = Post("j/get", R"({"args":{"id":4}})");
  EXPECT_EQ(bad.body.find("memo"), std::string::npos) << bad.body;
  EXPECT_NE(Post("j/get", R"({"args":{"id":99}})").body.find(R"("data":{})"), std::string::npos);
  EXPECT_NE(Post("j/list", R"({"args":{"id":99}})").body.find(R"("data":[])"), std::string::npos);
}

TEST_F(DBQuery, SectionsChecksAndStylesThatRunNothing) {
  Resource("none", R"({"$update":{}})");
  EXPECT_EQ(Post("none/list", "{}").Member("msg"), "配置非法[none],找不到对应的[$sel]配置");
  Resource("t3", R"({"$sel":{"type":3,"sql":"select * from nosuch"}})");
  EXPECT_EQ(Post("t3/list", "{}").body, R"({"code":0})");
  Resource("chk", R"({"check":{"kind":{"value":"a,b","errcode":77,"msg":"kind?"}},"$sel":{"sql":"select id from $T$"}})");
  const auto refused = Post("chk/list", R"({"args":{"kind":"ab"}})");
  EXPECT_EQ(refused.Member("errcode"), "77");
  EXPECT_EQ(refused.Member("msg"), "kind?");
  EXPECT_EQ(Post("chk/list", R"({"args":{"kind":"b"}})").json.ValueByName("data").Length(), 10);
  Resource("drv", R"({"$sel":{"sql":"select 1 as x from $T$ limit 1"},"$sel-mysql":{"sql":"select 2 as x from $T$ limit 1"}})");
  EXPECT_EQ(Post("drv/get", "{}").Member("data.x"), "2");
}

}  // namespace
}  // namespace plgdb
