#include "hux/plg/plgutils/extract_list.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "corekit/factory/factory.h"
#include "hux/MyProj/PrjDBUtils/dao_helper.h"
#include "hux/MyProj/PrjDBUtils/datasource_list.h"
#include "hux/MyProj/PrjHttpClt/http_clt.h"
#include "hux/goutils/db-utils/db_testing.h"
#include "hux/goutils/utils/logger_testing.h"
#include "hux/goutils/utils/subscribe_center_caps.h"
#include "hux/plg/plgbase/plg_testing.h"
#include "hux/plg/plgutils/plug_testing.h"
#include "hux/plg/plgutils/register.h"

namespace plgutils {
namespace {

// Notes the text of every list handed to it.
class OutPlug : public corekit::Object, public wrapper::IReloadList {
 public:
  void ReloadList(const wrapper::SuperValue& list) override {
    std::lock_guard lock(mu);
    lists.push_back(list.AsJSONBytesEx(true, false));
  }
  std::vector<std::string> Lists() {
    std::lock_guard lock(mu);
    return lists;
  }
  std::mutex mu;
  std::vector<std::string> lists;
};

// Answers its first argument, a JSON text, as the list.
class SrcPlug : public corekit::Object, public utils::IRequestIntf {
 public:
  std::any DoRequest(const corekit::Args& args) override { return args.at(0); }
};

class ExtractListTest : public plgbase::testing::RegistryTest {
 protected:
  void SetUp() override {
    RegistryTest::SetUp();
    Register();
    static const bool once = [] {
      factory::RegisterCreateFunc("el.out", [](const corekit::Args&) {
        return std::pair{std::any(corekit::ObjectPtr(std::make_shared<OutPlug>())), corekit::Error()};
      });
      factory::RegisterCreateFunc("el.src", [](const corekit::Args&) {
        return std::pair{std::any(corekit::ObjectPtr(std::make_shared<SrcPlug>())), corekit::Error()};
      });
      return true;
    }();
    (void)once;
    ASSERT_FALSE(plgbase::PlgCheckReloadFromJSONStr(R"({"id":"elOut","type":"el.out"})").err);
    ASSERT_FALSE(plgbase::PlgCheckReloadFromJSONStr(R"({"id":"elSrc","type":"el.src"})").err);
    ex->SetPlugID("el1");
  }
  void TearDown() override {
    ex->Close();
    RegistryTest::TearDown();
  }
  // Configures with the output plugin and the delay of the first run.
  void Conf(const std::string& members, const std::string& output = "\"elOut\"", int delay = 0) {
    auto conf = testing::Tree(R"({"output":)" + output + R"(,"load-delay-secs":)" + std::to_string(delay) + members + "}");
    ASSERT_TRUE(conf) << members;
    ex->ReloadConf(conf);
  }
  void List(std::string_view json) { ex->ReloadList(testing::Tree(json)); }
  std::vector<std::string> Handed() {
    return std::dynamic_pointer_cast<OutPlug>(plgbase::FindPlug("elOut"))->Lists();
  }
  std::string Last() { return testing::StatusPage(*ex, "type=2").body; }
  bool Logged(const std::string& prefix) {
    for (const auto& l : log.logger->Lines()) {
      if (l.rfind(prefix, 0) == 0) return true;
    }
    return false;
  }

  utils::testing::ScopedCaptureLogger log;
  std::shared_ptr<PlgExtractList> ex = std::make_shared<PlgExtractList>();
};

TEST_F(ExtractListTest, ItemsAreReshapedBeforeTheHandOver) {
  factory::RegisterVar("el.tv", std::string("v1"));
  struct Case {
    const char* name;
    std::string conf;
    const char* list;
    const char* want;
  } cases[] = {
      {"untouched", "", R"([{"a":1,"b":"x"},7])", R"([{"a":1,"b":"x"},7])"},
      {"removed", R"(,"item-removefields":"a,;b")", R"([{"a":1,"b":2,"c":3}])", R"([{"c":3}])"},
      {"renamed, old name trimmed, new kept as written", R"(,"item-renamefields":" a \t=x;b= y")",
       R"([{"a":1,"b":2,"c":3}])", R"([{"c":3,"x":1," y":2}])"},
      {"rename overwrites", R"(,"item-renamefields":"a=c")", R"([{"a":1,"c":3}])", R"([{"c":1}])"},
      {"template fills what is missing", R"(,"item-templ":{"t":{"k":1},"a":9})", R"([{"a":1}])",
       R"([{"a":1,"t":{"k":1}}])"},
      {"template text with a named value", R"(,"item-templ":"{\"t\":\"$$el.tv$$\"}")", R"([{"a":1}])",
       R"([{"a":1,"t":"v1"}])"},
      {"template text that is not JSON", R"(,"item-templ":"nope")", R"([{"a":1}])", R"([{"a":1}])"},
      {"non-ASCII escaped", "", R"({"list":[{"n":"中"}]})", R"([{"n":"\u4E2D"}])"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ex->Close();
    ex = std::make_shared<PlgExtractList>();
    ex->SetPlugID("el1");
    plgbase::PlgLoadCloseConfEx("elOut", 0);
    ASSERT_FALSE(plgbase::PlgCheckReloadFromJSONStr(R"({"id":"elOut","type":"el.out"})").err);
    Conf(c.conf + R"(,"src-json":)" + c.list);
    EXPECT_EQ(Last(), c.want);
    EXPECT_EQ(Handed(), std::vector<std::string>{c.want});
  }
}

TEST_F(ExtractListTest, HandsOverOnlyWhenTheTextChanges) {
  Conf(R"(,"src-json":[{"a":1}])");
  List(R"([{"a":1}])");
  Conf(R"(,"src-json":[{"a":1}],"item-removefields":"")");  // the same source: no run
  List(R"({"list":[{"a":1}]})");
  EXPECT_EQ(Handed(), std::vector<std::string>{R"([{"a":1}])"});

  // Without an output plugin a changed list is lost until another change.
  Conf("", "\"elNone\"");
  List(R"([{"a":2}])");
  Conf("");
  List(R"([{"a":2}])");
  List(R"({"x":1})");  // no list: nothing
  List("[]");
  List("[]");
  EXPECT_EQ(Handed(), (std::vector<std::string>{R"([{"a":1}])", "[]"}));
  EXPECT_EQ(Last(), "[]");
}

TEST_F(ExtractListTest, FeedsAListMakerThatCreatesAndClosesPlugins) {
  ASSERT_FALSE(plgbase::PlgCheckReloadFromJSONStr(
                   R"({"id":"elMaker","type":"utils.plug.maker.mix","conf":{"reload-interval-secs":0}})")
                   .err);
  Conf(R"(,"item-renamefields":"name=id;kind=type",)"
       R"("src-json":[{"name":"elP1","kind":"test.a"},{"name":"elP2","kind":"test.b"}])",
       R"({"id":"elMaker"})");
  EXPECT_TRUE(plgbase::FindPlug("elP1"));
  EXPECT_TRUE(plgbase::FindPlug("elP2"));
  List(R"([{"name":"elP1","kind":"test.a"}])");
  EXPECT_TRUE(plgbase::FindPlug("elP1"));
  EXPECT_FALSE(plgbase::FindPlug("elP2"));
}

TEST_F(ExtractListTest, RunsReadTheFirstConfiguredSource) {
  PrjHttpClt::SetupPackage();
  testing::ReplyServer srv;
  ASSERT_TRUE(srv.Listening());
  srv.Set("/list", R"({"list":[{"u":1}]})");
  const std::string dir = ::testing::TempDir() + "el_src_" + std::to_string(getpid());
  std::filesystem::create_directories(dir);
  std::ofstream(dir + "/list.json") << R"([{"f":1}])";
  struct Case {
    std::string conf;
    const char* want;  // "" when nothing is handed over
  } cases[] = {
      {R"(,"srcPlg":"elSrc","srcPlgArgs":"[{\"p\":1}]","src-json":[{"j":1}])", R"([{"p":1}])"},
      {R"(,"srcPlg":"elOut","src-json":[{"j":1}])", ""},  // a source without DoRequest
      {R"(,"src-json":[{"j":1}],"src-txtdata":"a,b\n1, 2 ")", R"([{"j":1}])"},
      {R"(,"src-txtdata":"a,b\n1, 2 ","filename-json":")" + dir + R"(/list.json")", R"([{"a":"1","b":"2"}])"},
      {R"(,"filename-json":")" + dir + R"(/list.json","url":")" + srv.URL("/list") + "\"", R"([{"f":1}])"},
      {R"(,"url":")" + srv.URL("/list") + "\"", R"([{"u":1}])"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.conf);
    ex->Close();
    ex = std::make_shared<PlgExtractList>();
    Conf(c.conf);
    EXPECT_EQ(Last(), c.want);
  }
  EXPECT_EQ(srv.Hits("/list"), 1);

  // Failed sources only warn in the process log and hand nothing over.
  struct Failure {
    std::string conf;
    std::string log;
  } failures[] = {
      {R"(,"url":")" + srv.URL("/gone") + "\"", "el1|5|获取URL:" + srv.URL("/gone") + "异常, "},
      {R"(,"filename-json":")" + dir + R"(/none.json")", "el1|5|获取数据:" + dir + "/none.json异常, "},
  };
  for (const auto& f : failures) {
    SCOPED_TRACE(f.conf);
    ex->Close();
    ex = std::make_shared<PlgExtractList>();
    ex->SetPlugID("el1");
    Conf(f.conf);
    EXPECT_EQ(Last(), "");
    EXPECT_TRUE(Logged(f.log));
    EXPECT_EQ(testing::StatusPage(*ex, "type=98").body, "");
  }
  std::filesystem::remove_all(dir);
}

TEST_F(ExtractListTest, StatusPagesAndNotices) {
  auto index = testing::StatusPage(*ex, "");
  EXPECT_EQ(index.body,
            "<div><a href=\"status?type=99\">status</a></div>"
            "<div><a href=\"status?type=98&n=100&searchval=\">msglist</a></div>"
            "<div><a href=\"status?type=2\">lastRaw</a></div>");
  EXPECT_EQ(testing::StatusPage(*ex, "type=1").body, "");
  EXPECT_EQ(Last(), "");

  // The default delay keeps the first run 20 s away.
  Conf(R"(,"srcPlg":"elSrc","srcPlgArgs":"[]","sql":"SELECT 1","datasource":"elds","url":"http://127.0.0.1:1/x")",
       "\"elOut\"", 20);
  EXPECT_EQ(Last(), "");
  auto st = testing::StatusPage(*ex, "type=99&json=1");
  EXPECT_EQ(st.type, "application/json");
  auto tree = testing::Tree(st.body);
  std::vector<std::string> keys;
  tree.Range([&keys](std::string_view k, const wrapper::SuperValue&) {
    keys.emplace_back(k);
    return true;
  });
  EXPECT_EQ(keys, (std::vector<std::string>{"templ-parse-ver", "srcPlg", "srcPlgArgs", "sql", "url", "file", "now"}));
  EXPECT_EQ(tree.StringByName("sql", ""), "[elds]:SELECT 1");
  EXPECT_EQ(tree.StringByName("srcPlg", "").rfind("[elSrc]", 0), 0u);

  EXPECT_EQ(ex->OnObjectNotify({}, 2, std::string("{}")).second.Error(), "非法的JSON配置");
  EXPECT_FALSE(ex->OnObjectNotify({}, 1, {}).second);
  EXPECT_TRUE(ex->IsRelease());
  ex->innerDo();  // released: no run
  EXPECT_EQ(Last(), "");
}

// A table of rows on the test server; the extractor reads it as its list.
class ExtractListSqlTest : public ExtractListTest {
 protected:
  void SetUp() override {
    ExtractListTest::SetUp();
    QUORIN_REQUIRE_MYSQL_IN_SETUP(dsn);
    ds = db_utils::testing::UniqueName("elsql");
    table = db_utils::testing::UniqueName("elsql");
    PrjDBUtils::ConfigDatasourceAll(ds, dsn, "mysql", "", "", "");
    ASSERT_FALSE(Exec("CREATE TABLE " + table + " (ID VARCHAR(20), KIND VARCHAR(20))").err);
  }
  void TearDown() override {
    if (!dsn.empty()) {
      Exec("DROP TABLE IF EXISTS " + table);
      PrjDBUtils::RemoveDatasource(ds);
    }
    ExtractListTest::TearDown();
  }
  db_utils::ExecResult Exec(const std::string& sql) { return PrjDBUtils::NewDAOHelper(ds)->ExecSQL(sql); }
  std::string dsn, ds, table;
};

TEST_F(ExtractListSqlTest, QueryRowsAreTheListAndComeBeforeTheFile) {
  ASSERT_FALSE(Exec("INSERT INTO " + table + " VALUES ('elS1','test.a')").err);
  Conf(R"(,"datasource":")" + ds + R"(","sql":"SELECT ID, KIND FROM )" + table +
       R"(","filename-json":"/nonexistent/list.json")");
  EXPECT_EQ(Last(), R"([{"id":"elS1","kind":"test.a"}])");

  const std::string bad = "SELECT ID FROM " + table + "_none";
  ex->Close();
  ex = std::make_shared<PlgExtractList>();
  ex->SetPlugID("el1");
  Conf(R"(,"datasource":")" + ds + R"(","sql":")" + bad + "\"");
  EXPECT_EQ(Last(), "");
  EXPECT_TRUE(Logged("el1|5|获取数据:" + bad + "异常, "));
}

}  // namespace
}  // namespace plgutils
