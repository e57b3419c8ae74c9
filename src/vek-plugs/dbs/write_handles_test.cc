#include "vek-plugs/dbs/write_handles.h"

#include <gtest/gtest.h>

#include "vek-plugs/dbs/dbs_testing.h"

namespace dbs {
namespace {

class Writes : public testing::DbsFixture {
 protected:
  void SetUp() override {
    DbsFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    Exec("insert into $T$ (id,name,memo,n) values (1,'a','m1',10),(2,'b','m2',20)");
    Configure(R"J({"/exec":{"handle":"exec","tracesql":1,"sql":"update $T$ set memo='$memo$' where id=$id$"},
      "/fn":{"type":"exec","sql":"delete from $T$ where id=$id$"},
      "/fnnosql":{"type":"exec"},
      "/ins":{"handle":"insert","table":"$T$","templ":"{\"memo\":\"t\"}"},
      "/up":{"handle":"update","table":"$T$","keyfields":"id","blfields":"memo","templ":"{\"memo\":\"tm\"}"},
      "/upwl":{"handle":"update","table":"$T$","keyfields":"id","wlfields":"name"},
      "/upbl":{"handle":"update","table":"$T$","keyfields":"id","blfields":"memo; N"},
      "/dss":{"handle":"dss.update"},
      "/dsst":{"handle":"dss.update","table":"$T$","keyfields":"id"},
      "/fdt":{"handle":"fdt.update"}})J",
              T(R"("request-datasources":"$T$_cut",)"));
  }
};

// The ignore list holds for every spelling the writer takes for a column.
TEST_F(Writes, IgnoredFieldsStayUnwrittenInAnyLetterCase) {
  for (const std::string member : {"memo", "MEMO", "Memo", "n", "N"}) {
    SCOPED_TRACE(member);
    auto r = Post("/upbl", R"({"id":1,"name":"q",")" + member + R"(":"7"})");
    EXPECT_EQ(r.Member("code"), "0") << r.body;
    EXPECT_EQ(Value("select concat(name,memo,n) from $T$ where id=1"), "qm110");
    Exec("update $T$ set name='a' where id=1");
  }
}

TEST_F(Writes, ExecAndTheExecFunction) {
  auto r = Post("/exec", R"({"args":{"id":"1","memo":"x'y"}})");
  EXPECT_EQ(r.Member("upcnt"), "1") << r.body;
  EXPECT_NE(r.Member("trace").find("memo='x''y'"), std::string::npos);
  EXPECT_EQ(Value("select memo from $T$ where id=1"), "x'y");
  EXPECT_EQ(Post("/fn?args.id=2", "{}").Member("cnt"), "1");
  EXPECT_EQ(Value("select count(*) from $T$"), "1");
  EXPECT_EQ(Post("/fnnosql", "{}").Member("msg"), "配置异常:缺少sql");
}

TEST_F(Writes, InsertAndUpdateRecords) {
  auto r = Post("/ins", R"({"data":[{"id":3,"name":"c","nocol":1},{"id":4,"name":"d"}]})");
  EXPECT_EQ(r.Member("code"), "0") << r.body;
  EXPECT_EQ(r.Member("data.0.nocol"), "1");
  EXPECT_EQ(Value("select group_concat(memo order by id) from $T$ where id>2"), "t,t");
  // "blfields" goes before the template, so the template's member is written.
  EXPECT_EQ(Post("/up", R"({"id":1,"memo":"req","n":11})").Member("upcnt"), "1");
  EXPECT_EQ(Value("select concat(memo,'/',n) from $T$ where id=1"), "tm/11");
  EXPECT_EQ(Post("/upwl", R"({"id":2,"name":"bb","n":99})").Member("code"), "0");
  EXPECT_EQ(Value("select concat(name,'/',n) from $T$ where id=2"), "bb/20");
}

TEST_F(Writes, DssStepsCountKindsAndRollBackTogether) {
  auto r = Post("/dsst", R"({"list":[{"id":"s1","list":[
      {"__type":"insert","id":3,"name":"${newid}","memo":"null"},
      {"__type":"update","id":{"value":1,"oldValue":1},"n":12},
      {"__type":"update","id":2,"n":22},
      {"__type":"","id":9}]},
    {"id":"s2","sql":{"script":"update $T$ set memo=:m where id=3","params":{"m":"z'"},"param_use_type":"p"}}]})");
  EXPECT_EQ(r.Member("code"), "0") << r.body;
  EXPECT_EQ(r.Member("s1"), "1/2/0");
  EXPECT_EQ(r.Member("s2"), "1");
  EXPECT_EQ(Value("select length(name) from $T$ where id=3"), "24");
  EXPECT_EQ(Value("select memo from $T$ where id=3"), "z'");
  EXPECT_EQ(Value("select sum(n) from $T$"), "34");
  const std::string failing = R"J({"list":[{"list":[{"__type":"insert","id":5,"name":"e"}],
      "__updateTable":"$T$","__keyFields":"id"},{"sql":"insert into nosuch_table values (1)"}]})J";
  EXPECT_EQ(Post("/dss", failing).Member("code"), "-1");
  EXPECT_EQ(Value("select count(*) from $T$ where id=5"), "0");
  EXPECT_EQ(Post("/dss?withtrans=false", failing).Member("code"), "-1");
  EXPECT_EQ(Value("select count(*) from $T$ where id=5"), "1");
  EXPECT_EQ(Post("/dss", "{}").Member("msg"), "提交参数非法:没有指定要更新的数据[list]");
}

TEST_F(Writes, RequestNamedTablesAndKeysMustBeTheTablesNames) {
  struct Row {
    const char* name;
    const char* table;
    const char* keys;
    const char* msg;
  } rows[] = {
      {"table with statement text", "$T$ where 1=1; drop table $T$", "id", "非法的表名"},
      {"key that is no column", "$T$", "id=id or 1", "非法的字段名"},
      {"key of another name", "$T$", "nosuch", "非法的字段名"},
      {"table of another database", "mysql.user", "User", "非法的表名[mysql.user]"},
      {"own table through its database", "quorin_test.$T$", "id", "非法的表名[quorin_test.$T$]"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto r = Post("/dss", std::string(R"({"list":[{"list":[{"__type":"delete","id":1}],"__updateTable":")") +
                              row.table + R"(","__keyFields":")" + row.keys + R"("}]})");
    EXPECT_EQ(r.Member("code"), "-1");
    EXPECT_NE(r.Member("msg").find(T(row.msg)), std::string::npos) << r.body;
    auto f = Post("/fdt", std::string(R"({"list":[{"id":"i1","uptable":")") + row.table + R"(","keyfields":")" +
                              row.keys + R"(","delta":[{"RowState":"Deleted","Original":{"id":1}}]}]})");
    EXPECT_NE(f.Member("msg").find("更新[i1]出现异常:"), std::string::npos) << f.body;
  }
  EXPECT_EQ(Value("select count(*) from $T$"), "2");
}

TEST_F(Writes, FdtDeltasCommitBeforeTheReply) {
  auto r = Post("/fdt", R"J({"list":{"a":{"uptable":"","delta":[{"RowState":"Deleted","Original":{"id":1}}]},
    "b":{"uptable":"$T$","keyfields":"id","delta":"[{\"RowState\":\"Modified\",\"Current\":{\"name\":\"A\"},\"Original\":{\"id\":1}},{\"RowState\":\"Modified\",\"Current\":{\"n\":21},\"Original\":{\"id\":2}},{\"RowState\":\"Inserted\",\"Current\":{\"id\":3,\"NAME\":\"c\",\"x\":1}}]"}}})J");
  EXPECT_EQ(r.Member("code"), "0") << r.body;
  EXPECT_EQ(r.Member("upcnt"), "3");
  EXPECT_EQ(Value("select group_concat(concat(id,name,n) order by id) from $T$ where id<3"), "1A10,2b21");
  EXPECT_EQ(Value("select name from $T$ where id=3"), "c");
  // A failing item takes every change of the request back.
  auto f = Post("/fdt", R"({"list":[{"uptable":"$T$","keyfields":"id","delta":[{"RowState":"Deleted","Original":{"id":1}}]},
    {"id":"bad","uptable":"$T$","keyfields":"id","delta":[{"RowState":"Inserted","Current":{"id":2}}]}]})");
  EXPECT_NE(f.Member("msg").find("更新[bad]出现异常:"), std::string::npos) << f.body;
  EXPECT_EQ(Value("select count(*) from $T$"), "3");
  EXPECT_EQ(Post("/fdt", R"({"list":[]})").Member("msg"), "没有需要更新的数据");
  // A commit that fails is the reply, and nothing of the request is kept.
  db_utils::testing::CommitCutter cutter;
  PrjDBUtils::ConfigDatasourceAll(table + "_cut", cutter.DSN(), "mysql", "", "", "");
  auto lost = Post("/fdt", R"({"datasource":"$T$_cut","list":[{"uptable":"$T$","keyfields":"id",
    "delta":[{"RowState":"Deleted","Original":{"id":1}}]}]})");
  EXPECT_EQ(cutter.Cuts(), 1);
  EXPECT_EQ(lost.Member("code"), "-1") << lost.body;
  EXPECT_NE(lost.Member("msg").find("提交事务异常:"), std::string::npos) << lost.body;
  EXPECT_EQ(Value("select count(*) from $T$"), "3");
  PrjDBUtils::RemoveDatasource(table + "_cut");
}

}  // namespace
}  // namespace dbs
