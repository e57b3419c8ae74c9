/*
 * Runs the handlers "query", "queryval", "web.query" and "fdt.query" against a database table and
 * checks what they answer. A test maps URLs to handler settings with Configure, adds rows with
 * Exec, then sends requests with Post and looks at the reply's status, its raw body or its parsed
 * JSON. The text "$T$" in SQL and requests stands for the fixture's table. Extra tables, files,
 * datasources and plugin ids take their names from that table too, and the tests that make tables,
 * files or datasources remove them as their last step.
 */
#include "vek-plugs/dbs/query_handles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "corekit/factory/factory.h"
#include "hux/plg/plgbase/plug_create.h"
#include "hux/plg/plgbase/plug_load.h"
#include "vek-plugs/dbs/handle_base.h"
#include "vek-plugs/dbs/dbs_testing.h"

namespace dbs {
namespace {

// Starts a test with two rows: id 1 named 'a' with a NULL memo, and id 2 named 'b' with memo 'm'.
// The row counts expected in the tests are built on these two, so another seed row would change
// many of them.
class Queries : public testing::DbsFixture {
 protected:
  void SetUp() override {
    DbsFixture::SetUp();
    // A skip or a fatal failure in the base SetUp ends only that function, so it has to be checked
    // here before any SQL is sent.
    if (IsSkipped() || HasFatalFailure()) return;
    Exec("insert into $T$ (id,name,memo,n) values (1,'a',null,10),(2,'b','m',20)");
  }
};

// Every query handler answers at most "max-rows" rows and refuses a longer
// result after reading one row past the bound.
TEST_F(Queries, ResultsOverTheRowBoundAreRefused) {
  Configure(R"({"/q":{"handle":"query","sql":"select id from $T$"},"/w":{"handle":"web.query"},
      "/f":{"handle":"fdt.query"}})", R"("max-rows":2,)");
  // The table now holds five rows, yet the message speaks of 3: reading stops at the bound of 2
  // plus one row, so the number is not the size of the result.
  Exec("insert into $T$ (id,name) values (11,'a'),(12,'b'),(13,'c')");
  const std::string refused = "查询数量(3)超出最大允许打包数量(2)";
  EXPECT_EQ(Post("/q", "{}").Member("msg"), refused);
  EXPECT_EQ(Post("/w", R"({"sql":"select id from $T$"})").Member("msg"), refused);
  EXPECT_EQ(Post("/f", R"({"base64":0,"sql":"select id from $T$"})").Member("msg"), refused);
  // Ids 12 and 13 make exactly two rows, which shows that a result equal to the bound still
  // passes.
  const auto within = Post("/w", R"({"sql":"select id from $T$ where id >= 12"})");
  EXPECT_EQ(within.json.ValueByName("list").Length(), 2) << within.body;
}

TEST_F(Queries, QueryRowsNestOnDotsRenameAndKeepHostileArgsLiteral) {
  // In the map, "user_=user." rewrites a prefix, so user_name becomes user.name, and the dot then
  // nests it as {"user":{"name":...}}. The entry "memo=note" is a plain rename.
  Configure(R"({"/q":{"handle":"query","fieldMap":"user_=user.;memo=note",
      "sql":"select id, name as user_name, memo from $T$ where name <> '$name$' order by id"},
    "/l":{"handle":"query","list-field":"data.rows","tracesql":1,"sql":"select id from $T$ where id=$id$"},
    "/bad":{"handle":"query","sql":"select nosuch from $T$"},
    "/nosql":{"handle":"query"}})");
  // The row named by the hostile text itself is the one left out: injected,
  // the condition would hold for every row.
  Exec("insert into $T$ (id,name) values (3,'x'' or ''1''=''1')");
  // Taken as a literal, the argument matches the name of row 3 alone, so "<>" leaves rows 1 and 2.
  auto r = Post("/q", R"({"args":{"name":"x' or '1'='1"}})");
  ASSERT_EQ(r.json.Length(), 2) << r.body;
  EXPECT_EQ(r.Member("0.user.name"), "a");
  EXPECT_EQ(r.Member("0.note"), "");  // NULL as empty text
  EXPECT_EQ(r.Member("1.note"), "m");
  // The argument can also come from the URL as "args.name". The value 'a' drops row 1 and leaves
  // rows 2 and 3.
  EXPECT_EQ(Post("/q?args.name=a", "{}").json.Length(), 2);
  // An argument outside quotes is one literal, never statement text: the
  // server reads '1 or 1=1' as the number 1, so one row, not all.
  auto l = Post("/l", R"({"args":{"id":"1 or 1=1"}})");
  EXPECT_EQ(l.json.ValueByPath("data.rows").Length(), 1) << l.body;
  // A successful "query" reply carries no "code", so a client tells failure by the presence of
  // that member.
  EXPECT_FALSE(l.json.Exists("code"));
  EXPECT_NE(l.Member("trace").find("where id='1 or 1=1'"), std::string::npos) << l.body;
  EXPECT_EQ(Post("/l", R"({"args":{"id":"2"}})").Member("data.rows.0.id"), "2");
  auto bad = Post("/bad", "{}");
  EXPECT_EQ(bad.Member("code"), "-1");
  EXPECT_EQ(bad.Member("msg"), "数据库操作失败");  // the server's text is logged, not answered
  EXPECT_EQ(Post("/nosql", "{}").Member("msg"), "配置异常:缺少sql");
}

TEST_F(Queries, QueryValServesItsCacheForTheConfiguredTime) {
  // "/v10" leaves cacheSecs out and gets the handler's default period, while "/v0" sets 0 and so
  // runs its statement for each request.
  Configure(R"({"/v10":{"handle":"queryval","sql":"select name from $T$ where id=1"},
    "/v0":{"handle":"queryval","cacheSecs":0,"sql":"select name from $T$ where id=1"},
    "/bad":{"handle":"queryval","sql":"select nosuch"},
    "/none":{"handle":"queryval"}})");
  // Both URLs are read before the update, so that "/v10" has 'a' in its cache when the row changes
  // to 'z'.
  EXPECT_EQ(Post("/v10", "").body, "a");
  EXPECT_EQ(Post("/v0", "").body, "a");
  Exec("update $T$ set name='z' where id=1");
  EXPECT_EQ(Post("/v10", "").body, "a");
  EXPECT_EQ(Post("/v0", "").body, "z");
  auto bad = Post("/bad", "");
  EXPECT_EQ(bad.status, 500);
  EXPECT_EQ(bad.body, "数据库操作失败");  // the server's text only in the log
  // "queryval" answers plain text, so a failure shows in the HTTP status 500 and not in a JSON
  // "code".
  auto none = Post("/none", "");
  EXPECT_EQ(none.status, 500);
  EXPECT_EQ(none.body, "invalid config");
}

// Against a server that never answers, one statement runs for every
// request of the cache period: the others wait for it or are refused at
// once, and its failure is the answer until the period ends.
TEST_F(Queries, QueryValRunsOneStatementForAllItsRequests) {
  db_utils::testing::SilentServer silent;
  ASSERT_NE(silent.Port(), 0);
  const std::string quiet = table + "_quiet";
  // The one second timeout in the connection string bounds the wait for a server that accepts but
  // does not answer; without it the clients would hang.
  PrjDBUtils::ConfigDatasourceAll(quiet, "u:p@tcp(127.0.0.1:" + std::to_string(silent.Port()) + ")/db?timeout=1s",
                                  "mysql", "", "", "");
  // A period of 600 seconds outlasts both rounds, so the second round has to be answered from the
  // failure kept by the first.
  Configure(R"({"/s":{"handle":"queryval","datasource":")" + quiet + R"(","cacheSecs":600,"sql":"select 1"}})");
  for (int round = 0; round < 2; round++) {
    std::vector<std::thread> clients;
    std::vector<Reply> got(12);
    // A thread writes only its own element of got, and i is captured by value because the loop
    // goes on changing it. The vector keeps its size while the threads run, so no lock is needed.
    for (size_t i = 0; i < got.size(); i++) clients.emplace_back([&, i] { got[i] = Post("/s", ""); });
    // The replies may be read only after the joins, which also make the threads' writes visible
    // here.
    for (std::thread& t : clients) t.join();
    for (const Reply& r : got) {
      EXPECT_EQ(r.status, 500);
      EXPECT_EQ(r.body, "数据库操作失败");
    }
    // The count covers both rounds together: 24 requests and still one connection.
    EXPECT_EQ(silent.Accepted(), 1u) << "round " << round;
  }
  PrjDBUtils::RemoveDatasource(quiet);
}

TEST_F(Queries, WebQueryFromAGBKFileWithColumnsAndPreload) {
  const char* dir = std::getenv("QUORIN_TESTDATA");
  ASSERT_NE(dir, nullptr) << "QUORIN_TESTDATA is not set";
  const std::string home = std::string(dir) + "/dbs/";
  Configure(R"({"/w":{"handle":"web.query","preloadfile-home":")" + home + R"("}})",
            R"("sqlloader-conf":{"home":")" + home + R"("},)");
  // The SQL comes from a file under the home of "sqlloader-conf", and rep_params fills the file's
  // own "$$table$$" marker with the table name.
  auto r = Post("/w", R"({"sql":{"file":"names_gbk.sql","rep_params":{"$$table$$":"$T$"}}})");
  ASSERT_EQ(r.json.ValueByName("list").Length(), 2) << r.body;
  // The column name is stored as GBK in the file and has to come out as UTF-8, both as a row key
  // and as a column title.
  EXPECT_EQ(r.Member("list.0.名称"), "a");
  EXPECT_EQ(r.Member("columns.1.title"), "名称");
  EXPECT_EQ(r.Member("columns.1.align"), "center");
  // A preloaded "columns" stays; NULL columns are left out of the rows.
  auto p = Post("/w", R"({"preloadfile":"preload.json","sql":"select id, memo from $T$ order by id"})");
  EXPECT_EQ(p.Member("title"), "names");
  EXPECT_EQ(p.json.ValueByName("columns").Length(), 1);
  EXPECT_FALSE(p.json.ValueByPath("list.0").Exists("memo")) << p.body;
  // The URL's list-field moves the rows to "rows", default-columns 0 suppresses the "columns"
  // member, and a preload file that does not exist is passed over without an error.
  auto n = Post("/w?list-field=rows", R"({"default-columns":0,"preloadfile":"missing.json",
      "sql":"select id as `a.b` from $T$ where id=1"})");
  EXPECT_FALSE(n.json.Exists("columns"));
  EXPECT_FALSE(n.json.Exists("title"));
  // Unlike "query", "web.query" keeps a dot in a column name as part of a flat key. The key is
  // therefore read by name, since a path would split "a.b" in two.
  EXPECT_EQ(n.json.ValueByPath("rows").ValueByIndex(0).StringByName("a.b", ""), "1") << n.body;
  EXPECT_EQ(Post("/w", R"({"sql":{"file":"broken_gbk.sql"}})").Member("msg"), "配置异常:加载SQL失败");
  EXPECT_EQ(Post("/w", R"({"sql":""})").Member("msg"), "配置异常: 读取SQL为空");
}

TEST_F(Queries, FdtQueryDatasetTypesAndEncodings) {
  Exec("create table $T$_f (b bool, d decimal(8,2), i int, g bigint, t text, v varchar(50), dt datetime)"
       " default charset=latin1");
  Exec("insert into $T$_f values (1, 2.50, 3, 4, 'txt', 'vc', '2024-01-02 03:04:05')");
  Configure(R"({"/f":{"handle":"fdt.query"}})");
  // With base64 set to 0 the "data" member is the dataset as JSON text inside the reply, so it is
  // parsed a second time below.
  auto r = Post("/f", R"({"sql":"select * from $T$_f","base64":0})");
  ASSERT_EQ(r.Member("code"), "0") << r.body;
  auto [ds, err] = wrapper::NewSVFromBuf(r.Member("data"));
  ASSERT_FALSE(err);
  const wrapper::SuperValue table = ds.ValueByPath("FDBS.Manager.TableList").ValueByIndex(0);
  const wrapper::SuperValue cols = table.ValueByName("ColumnList");
  // Pairs of column name and expected dataset type, in the order of the create statement, because
  // the loop compares them by position.
  const char* want[][2] = {{"b", "AnsiString"}, {"d", "BCD"}, {"i", "Int32"}, {"g", "Int64"},
                           {"t", "WideMemo"}, {"v", "AnsiString"}, {"dt", "AnsiString"}};
  ASSERT_EQ(cols.Length(), 7) << r.Member("data");
  for (int i = 0; i < 7; i++) {
    SCOPED_TRACE(want[i][0]);
    EXPECT_EQ(cols.ValueByIndex(i).StringByName("Name", ""), want[i][0]);
    // MariaDB reports a bool column as TINYINT, which the table writes as text.
    EXPECT_EQ(cols.ValueByIndex(i).StringByName("DataType", ""), want[i][1]);
  }
  // The client reports the length in bytes of the connection's character set.
  EXPECT_GE(cols.ValueByIndex(5).IntByName("Size", 0), 50);
  const wrapper::SuperValue row = table.ValueByPath("RowList").ValueByIndex(0);
  EXPECT_EQ(row.IntByName("RowID", -1), 0);
  EXPECT_EQ(row.ValueByPath("Original").AsFloat64("d", 0), 2.5);
  EXPECT_EQ(row.ValueByPath("Original").IntByName("g", 0), 4);
  EXPECT_EQ(row.ValueByPath("Original").StringByName("t", ""), "txt");
  // Without the base64 member the same text arrives encoded, so encoding is the default.
  auto b64 = Post("/f", R"({"sql":"select * from $T$_f"})");
  EXPECT_EQ(b64.Member("data"), Base64Std(r.Member("data")));
  // A result without rows must still describe its seven columns, since the client builds its table
  // from them.
  auto empty = Post("/f", R"({"sql":"select * from $T$_f where 1=0","base64":0,"str-defsize":77})");
  auto [e, eerr] = wrapper::NewSVFromBuf(empty.Member("data"));
  EXPECT_EQ(e.ValueByPath("FDBS.Manager.TableList").ValueByIndex(0).ValueByName("ColumnList").Length(), 7);
  EXPECT_EQ(e.ValueByPath("FDBS.Manager.TableList").ValueByIndex(0).ValueByName("RowList").Length(), 0);
  EXPECT_EQ(Post("/f", "{}").Member("msg"), "sql为空");
  // This second table was made by the test itself, beside the fixture's own.
  Exec("drop table $T$_f");
}

// Preload files come from the handler's home only, wherever a name or a
// link inside the home leads; without a home none is read.
TEST_F(Queries, WebQueryPreloadsOnlyFilesOfItsHome) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / table;
  std::filesystem::create_directories(dir / "home" / "sub");
  std::ofstream(dir / "home" / "sub" / "ok.json") << R"({"title":"ok"})";
  std::ofstream(dir / "secret.json") << R"({"title":"not-to-be-read"})";
  // Two ways out of the home by links: link.json points at a file outside, and "up" is a directory
  // link to the parent, so "up/secret.json" contains no ".." and still leaves the home.
  std::filesystem::create_symlink(dir / "secret.json", dir / "home" / "link.json");
  std::filesystem::create_directory_symlink(dir, dir / "home" / "up");
  Configure(R"({"/w":{"handle":"web.query","preloadfile-home":")" + (dir / "home").string() + R"("},
      "/nohome":{"handle":"web.query"}})");
  // The title selects one of three outcomes: a text is the title loaded from the file, an empty
  // text means the file is missing and the query runs without it, and null means the request is
  // refused.
  struct Case {
    const char* uri;
    std::string file;
    const char* title;  // null: refused
  } cases[] = {
      {"/w", "sub/ok.json", "ok"},
      {"/w", "missing.json", ""},
      {"/w", "link.json", nullptr},
      {"/w", "up/secret.json", nullptr},
      {"/w", "../secret.json", nullptr},
      {"/w", (dir / "secret.json").string(), nullptr},
      {"/nohome", (dir / "home" / "sub" / "ok.json").string(), nullptr},
      {"/nohome", "secret.json", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.uri) + " " + c.file);
    auto r = Post(c.uri, R"({"preloadfile":")" + c.file + R"(","sql":"select id from $T$"})");
    if (c.title == nullptr) {
      EXPECT_EQ(r.Member("msg"), "非法的预加载文件[" + c.file + "]") << r.body;
      // The refusal repeats the requested name, so the check looks for the content of the outside
      // file instead.
      EXPECT_EQ(r.body.find("not-to-be-read"), std::string::npos);
    } else {
      EXPECT_EQ(r.json.StringByName("title", ""), c.title) << r.body;
      EXPECT_EQ(r.json.ValueByName("list").Length(), 2) << r.body;
    }
  }
  std::filesystem::remove_all(dir);
}

// The statement file of a FireDAC query is the handler's setting; a file
// the request names is never read.
TEST_F(Queries, FdtQueryReadsOnlyTheConfiguredFile) {
  const std::string file = table + ".sql";
  // T fills in the table name before writing, so the file holds finished SQL.
  std::ofstream(file) << T("select name from $T$ where id=2");
  Configure(R"({"/f":{"handle":"fdt.query"},"/fs":{"handle":"fdt.query","sql-file":")" + file + R"("}})");
  auto own = Post("/fs", R"({"base64":0})");
  // Row 2 is the one named 'b', which proves that the configured file supplied the statement.
  EXPECT_NE(own.Member("data").find(R"("name":"b")"), std::string::npos) << own.body;
  auto asked = Post("/f", R"({"base64":0,"sql-file":")" + file + R"("})");
  EXPECT_EQ(asked.Member("msg"), "sql为空") << asked.body;
  // The table name occurs in both the file's name and its SQL, so its absence shows that neither
  // reached the reply.
  EXPECT_EQ(asked.body.find(table), std::string::npos);
  std::filesystem::remove(file);
}

}  // namespace
}  // namespace dbs

namespace dbs {
namespace {

// A check plugin deciding by the request's "mode".
class ModeCheck : public plgbase::PlgBase, public IDbsCheck {
 public:
  // The arguments are the request record as a pointer, then the "check.args" tree; any_cast throws
  // if a caller passes other types. The type of the result carries the verdict: false ends the
  // request with an empty reply, an Error becomes the failure message, a SuperValue is sent as the
  // reply, and an empty any lets the request go on.
  std::any DbsCheck(const corekit::Args& args) override {
    auto* rec = std::any_cast<PrjHttpUtils::HttpRec*>(args[0]);
    const auto& checkArgs = std::any_cast<const wrapper::SuperValue&>(args[1]);
    const std::string mode = rec->Req.StringByName("mode", "");
    if (mode == "deny") return false;
    if (mode == "err") return corekit::NewError("refused:" + checkArgs.StringByName("tag", ""));
    if (mode == "tree") return wrapper::NewSVFromBuf(R"({"code":-1,"by":"check"})").first;
    return {};
  }
};

TEST_F(Queries, ACheckPluginVetsRequestsOnlyWhenConfigured) {
  // The type has to be registered before the plugin of that type is loaded by its id below.
  factory::RegisterCreateFunc("dbs_test.check", plgbase::CreatePlugWithID<ModeCheck>);
  const std::string id = table + "_check";
  ASSERT_FALSE(plgbase::PlgCheckReloadFromJSONStr(R"({"id":")" + id + R"(","type":"dbs_test.check","conf":{}})").err);
  // "check" is accepted as a plain id or as an object holding the id; "/f" and "/q" cover one form
  // each.
  Configure(R"({"/f":{"handle":"fdt.query","check":")" + id + R"(","check.args":{"tag":"t"}},
      "/q":{"handle":"query","check":{"id":")" + id + R"("},"sql":"select 1 as one"},
      "/open":{"handle":"fdt.query"}})");
  // The rest of a request body, starting with a comma and closing the object, to be appended after
  // the "mode" member.
  const std::string sql = R"(,"base64":0,"sql":"select id from $T$"})";
  EXPECT_EQ(Post("/f", R"({"mode":"pass")" + sql).Member("code"), "0");
  auto deny = Post("/f", R"({"mode":"deny")" + sql);
  EXPECT_EQ(deny.status, 200);
  EXPECT_EQ(deny.body, "");
  EXPECT_EQ(Post("/f", R"({"mode":"err")" + sql).Member("msg"), "refused:t");
  EXPECT_EQ(Post("/q", R"({"mode":"tree"})").Member("by"), "check");
  EXPECT_EQ(Post("/q", R"({"mode":"x"})").Member("0.one"), "1");
  // The same "deny" passes where no check is configured.
  EXPECT_EQ(Post("/open", R"({"mode":"deny")" + sql).Member("code"), "0");
}

}  // namespace
}  // namespace dbs
