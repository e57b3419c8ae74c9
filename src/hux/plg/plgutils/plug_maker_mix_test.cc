#include "hux/plg/plgutils/plug_maker_mix.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "corekit/factory/factory.h"
#include "corekit/format.h"
#include "corekit/subpub/default_hubs.h"
#include "hux/MyProj/PrjDBUtils/dao_helper.h"
#include "hux/MyProj/PrjDBUtils/datasource_list.h"
#include "hux/MyProj/PrjHttpClt/http_clt.h"
#include "hux/goutils/db-utils/db_testing.h"
#include "hux/goutils/utils/default_workers.h"
#include "hux/goutils/utils/logger_testing.h"
#include "hux/goutils/utils/runtime_testing.h"
#include "hux/plg/plgbase/load_runner.h"
#include "hux/plg/plgbase/plg_testing.h"
#include "hux/plg/plgutils/plug_testing.h"
#include "platform/httpserver/http_testing.h"
#include "platform/httpserver/response_recorder.h"

namespace plgutils {

TEST(PlugMakerMix, PlaceholdersNeverRescanInsertedText) {
  factory::RegisterVar("pm.self", std::string("$$pm.self$$"));
  factory::RegisterVar("pm.q", std::string("a\"b"));
  factory::RegisterVar("pm.obj", std::string("{\"x\":1}"));
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"v=$$pm.self$$", "v=$$pm.self$$"},              // a value naming itself ends
      {"\"$$pm.q$$\"", "\"a\\\"b\""},                  // escaped for a JSON string
      {"{\"c\":\"$$pm.obj.object$$\"}", "{\"c\":{\"x\":1}}"},
      {"$$pm.unknown$$ $$pm.q$$", "$$pm.unknown$$ a\\\"b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(innerReplacePlaceholder(c.in), c.out);
  }
  std::string many;
  for (int i = 0; i < 5000; i++) many += "$$pm.q$$";
  EXPECT_LT(innerReplacePlaceholder(many, 10).size(), many.size() * 2);
}

// A source plugin answering a one-definition list named by its argument.
class SrcPlug : public corekit::Object, public wrapper::IFillJsonStatus {
 public:
  bool FillJsonStatus(const wrapper::SuperValue& target, const corekit::Args& args) override {
    auto def = wrapper::SuperValue(target).AppendObject();  // a handle onto the same tree
    def.SetKeyString("id", std::any_cast<std::string>(args.at(0)));
    def.SetKeyString("type", "test.b");
    return true;
  }
};

class PlugMakerMixTest : public plgbase::testing::RegistryTest {
 protected:
  void SetUp() override {
    RegistryTest::SetUp();
    static const bool once = [] {
      factory::RegisterCreateFunc("pm.src", [](const corekit::Args&) {
        return std::pair{std::any(corekit::ObjectPtr(std::make_shared<SrcPlug>())), corekit::Error()};
      });
      return true;
    }();
    (void)once;
  }
  void Conf(const std::shared_ptr<DbPlglMakerMix>& m, std::string_view json) {
    auto [c, err] = wrapper::NewSVFromBuf(json);
    ASSERT_FALSE(err) << json;
    m->ReloadConf(c);
  }
  void List(std::string_view json) {
    auto [l, err] = wrapper::NewSVFromBuf(json);
    ASSERT_FALSE(err) << json;
    maker->ReloadList(l);
  }
  void TearDown() override {
    maker->Close();
    RegistryTest::TearDown();
  }
  std::string Page(const std::string& query) {
    httpserver::ResponseRecorder w;
    auto r = httpserver::NewRequest("GET", "/plug/pm1/status?" + query);
    plgnet::PlgHttpRec rec(&w, &r);
    maker->OnHttpStatus(rec);
    return w.Body;
  }
  std::shared_ptr<DbPlglMakerMix> maker = std::make_shared<DbPlglMakerMix>();
};

TEST_F(PlugMakerMixTest, DetailPageShowsStatusTextAndMasksSecrets) {
  maker->SetPlugID("pm1");
  auto [list, err] =
      wrapper::NewSVFromBuf(R"([{"id":"pmA","type":"test.a","conf":{"user":"u1","password":"pw-secret-9"}}])");
  ASSERT_FALSE(err);
  ASSERT_EQ(maker->innerDoFromJSON(list), 1);
  auto obj = plgbase::FindPlug("pmA");
  ASSERT_TRUE(obj);

  std::string d = Page("type=2&id=pmA");
  EXPECT_EQ(d.rfind("id:pmA\nconf:{", 0), 0u) << d;
  EXPECT_NE(d.find(R"("user":"u1")"), std::string::npos) << d;
  EXPECT_NE(d.find(R"("password":"********")"), std::string::npos) << d;
  EXPECT_EQ(d.find("pw-secret-9"), std::string::npos) << d;
  EXPECT_NE(d.find("\nuptime:"), std::string::npos);
  EXPECT_TRUE(d.ends_with("\nplgstatus:" + plgbase::PlugText(obj) + "\n")) << d;

  EXPECT_EQ(Page("type=2&id="), "param id is empty!!!");
  EXPECT_EQ(Page("type=2&id=nope"), "plg nope info is not found!");
}

TEST_F(PlugMakerMixTest, SourcePluginGivesTheListWithItsArguments) {
  factory::RegisterVar("pm.arg", std::string("pmFromSrc"));
  ASSERT_FALSE(plgbase::PlgCheckReloadFromJSONStr(R"({"id":"pmsrc","type":"pm.src","conf":{}})").err);
  Conf(maker, R"({"srcPlg":"pmsrc","srcPlgArgs":"$$pm.arg$$","src-json":[]})");
  maker->innerDo();
  EXPECT_TRUE(plgbase::FindPlug("pmFromSrc"));  // the source plugin wins over "src-json"
  EXPECT_NE(Page("type=99&json=1").find(R"("srcPlgArgs":"pmFromSrc")"), std::string::npos) << Page("type=99&json=1");

  // A source without the list interface is reported, and nothing is closed.
  auto other = std::make_shared<DbPlglMakerMix>();
  other->SetPlugID("pm2");
  Conf(other, R"({"srcPlg":{"id":"pmFromSrc"}})");
  other->innerDo();
  httpserver::ResponseRecorder w;
  auto r = httpserver::NewRequest("GET", "/plug/pm2/status?type=99&json=1");
  plgnet::PlgHttpRec rec(&w, &r);
  other->OnHttpStatus(rec);
  EXPECT_NE(w.Body.find("][[pmFromSrc]"), std::string::npos) << w.Body;
  EXPECT_NE(w.Body.find("不支持IFillJsonStatus"), std::string::npos) << w.Body;
  other->Close();
  EXPECT_TRUE(plgbase::FindPlug("pmFromSrc"));
}

TEST_F(PlugMakerMixTest, HooksRefuseListsAndSkipElements) {
  bool refuse = false;
  auto pre = evthub::DefaultEvtHub().CheckGetEvtNode("pm.pre", true);
  auto row = evthub::DefaultEvtHub().CheckGetEvtNode("pm.row", true);
  int32_t preId = pre->Add2Evt([&refuse](const corekit::Args& a) {
    if (refuse) *std::any_cast<bool*>(a.at(1)) = false;
    return true;
  });
  int32_t rowId = row->Add2Evt([](const corekit::Args& a) {
    if (std::any_cast<wrapper::SuperValue>(a.at(0)).StringByName("id", "") == "pmSkip") {
      *std::any_cast<bool*>(a.at(1)) = false;
    }
    return true;
  });
  Conf(maker, R"({"json-preproc":"pm.pre","row-proc":"pm.row"})");
  List(R"([{"id":"pmKeep","type":"test.a"},{"id":"pmSkip","type":"test.a"}])");
  EXPECT_TRUE(plgbase::FindPlug("pmKeep"));
  EXPECT_FALSE(plgbase::FindPlug("pmSkip"));

  refuse = true;  // a refused list closes nothing
  List("[]");
  EXPECT_TRUE(plgbase::FindPlug("pmKeep"));
  refuse = false;
  List("[]");
  EXPECT_FALSE(plgbase::FindPlug("pmKeep"));

  // Released with the maker: the hub keeps only the test's own hold.
  maker->Close();
  EXPECT_TRUE(evthub::DefaultEvtHub().ReleasesEvtNode("pm.pre"));
  EXPECT_TRUE(evthub::DefaultEvtHub().ReleasesEvtNode("pm.row"));
  pre->RemoveEvt(preId);
  row->RemoveEvt(rowId);
}

TEST_F(PlugMakerMixTest, TemplatesOfBothSyntaxes) {
  factory::RegisterVar("pm.tv", std::string("tv1"));
  Conf(maker, R"({"templ-parse-ver":1,"conf_templ":"{\"id\":\"[name]\",\"type\":\"test.a\",\"conf\":{\"k\":\"$$pm.tv$$\"}}"})");
  List(R"([{"name":"pmT1"}])");
  EXPECT_NE(Page("type=2&id=pmT1").find(R"("conf":{"k":"tv1"})"), std::string::npos) << Page("type=2&id=pmT1");

  Conf(maker, R"({"conf_templ":"{\"id\":\"$$name$$\",\"type\":\"test.a\",\"conf\":\"$$[c]$$\",\"x\":\"$$[e]$$\"}"})");
  List(R"([{"name":"pmT0","c":{"k":2},"e":""}])");
  std::string d = Page("type=2&id=pmT0");
  EXPECT_NE(d.find(R"("conf":{"k":2},"x":{})"), std::string::npos) << d;
  EXPECT_FALSE(plgbase::FindPlug("pmT1"));  // left the list
}

TEST_F(PlugMakerMixTest, ForcedReloadAnswersDetailOrTheMaskedFailure) {
  maker->SetPlugID("pm1");
  List(R"([{"id":"pmR","type":"test.a","conf":{}},{"id":"pmF","type":"test.a","conf":{"fail":"boom","pass":"pw-4"}}])");
  plgbase::testing::Calls().Take();
  std::string d = Page("type=3&id=pmR");
  EXPECT_EQ(d.rfind("id:pmR\nconf:", 0), 0u) << d;
  EXPECT_FALSE(plgbase::testing::Calls().Take().empty());  // configured again

  std::string f = Page("type=3&id=pmF");
  EXPECT_EQ(f.rfind("plg pmF conf load err:", 0), 0u) << f;
  EXPECT_NE(f.find("boom"), std::string::npos) << f;
  EXPECT_EQ(f.find("pw-4"), std::string::npos) << f;
  std::string msgs = Page("type=98");  // the failed hand-over's warning
  EXPECT_NE(msgs.find("处理插件异常:"), std::string::npos) << msgs;
  EXPECT_EQ(msgs.find("pw-4"), std::string::npos) << msgs;
  EXPECT_EQ(Page("type=3&id="), "param id is empty!!!");
  // Same second: by id; "sn" counts in that order.
  std::string lst = Page("type=1&json=1&searchval=pm");
  EXPECT_LT(lst.find(R"("sn":0,"id":"pmF")"), lst.find(R"("sn":1,"id":"pmR")")) << lst;
  EXPECT_NE(lst.find(R"({"href":"status?type=3&id=pmR","text":"reload"})"), std::string::npos) << lst;
  EXPECT_EQ(Page("type=3&id=nope"), "plg nope info is not found!");
}

TEST_F(PlugMakerMixTest, TextFileRowsFillTheTemplate) {
  std::string dir = ::testing::TempDir() + "pm_text_" + std::to_string(getpid());
  std::filesystem::create_directories(dir);
  std::ofstream(dir + "/list.txt") << "#head-after=\nid,kind\npmTx1,test.a\n\npmTx2,test.b\n";
  Conf(maker, R"({"conf_templ":"{\"id\":\"$$id$$\",\"type\":\"$$kind$$\"}","filename-text":")" + dir +
                  R"(/list.txt","load-delay-secs":0})");
  EXPECT_TRUE(plgbase::FindPlug("pmTx1"));
  EXPECT_TRUE(plgbase::FindPlug("pmTx2"));
  EXPECT_NE(Page("type=99&json=1").find("/list.txt,加载成功, 条数:2"), std::string::npos) << Page("type=99&json=1");

  auto other = std::make_shared<DbPlglMakerMix>();
  Conf(other, R"({"filename-text":")" + dir + R"(/none.txt","load-delay-secs":0})");
  httpserver::ResponseRecorder w;
  auto r = httpserver::NewRequest("GET", "/plug/pm2/status?type=99&json=1");
  plgnet::PlgHttpRec rec(&w, &r);
  other->OnHttpStatus(rec);
  EXPECT_NE(w.Body.find("/none.txt, 异常:No such file or directory"), std::string::npos) << w.Body;
  other->Close();
  std::filesystem::remove_all(dir);
}

// The host's reload notice reads the list at once, not at the next
// interval (a minute here).
TEST_F(PlugMakerMixTest, ReloadNoticeReadsTheListAtOnce) {
  utils::CheckInitialDefaultWorkers(2, 2, 32, 8192);
  std::string dir = ::testing::TempDir() + "pm_notice_" + std::to_string(getpid());
  std::filesystem::create_directories(dir);
  std::ofstream(dir + "/list.txt") << "#head-after=\nid,kind\npmN1,test.a\n";
  Conf(maker, R"({"conf_templ":"{\"id\":\"$$id$$\",\"type\":\"$$kind$$\"}","filename-text":")" + dir +
                  R"(/list.txt","load-delay-secs":0})");
  ASSERT_TRUE(plgbase::FindPlug("pmN1"));
  std::ofstream(dir + "/list.txt") << "#head-after=\nid,kind\npmN1,test.a\npmN2,test.a\n";
  subpub::DefaultSubchannel()->Pub("/plug/reload", 0, corekit::MakeArgs(std::string("reload")));
  EXPECT_TRUE(utils::Eventually([] { return plgbase::FindPlug("pmN2") != nullptr; }));
  std::filesystem::remove_all(dir);
}

// A changed source is read at once (or after its delay), however long the
// interval, also when the last run ended a moment ago.
TEST_F(PlugMakerMixTest, AChangedSourceIsReadPastTheInterval) {
  utils::CheckInitialDefaultWorkers(2, 2, 32, 8192);
  const struct {
    const char* settings;
    bool atOnce;  // read before the configuration returns
  } rows[] = {
      {R"("load-delay-secs":0,"reload-interval-secs":0,)", true},
      {R"("load-delay-secs":0,"reload-interval-secs":10,)", true},
      {R"("load-delay-secs":0,)", true},
      {R"("load-delay-secs":1,"reload-interval-secs":0,)", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.settings);
    auto m = std::make_shared<DbPlglMakerMix>();
    m->SetPlugID("pmC");
    const std::string head = std::string("{") + row.settings;
    Conf(m, head + R"("src-json":[{"id":"pmC1","type":"test.a"}]})");
    ASSERT_TRUE(utils::Eventually([] { return plgbase::FindPlug("pmC1") != nullptr; }));
    Conf(m, head + R"("src-json":[{"id":"pmC2","type":"test.a"}]})");
    if (row.atOnce) {
      EXPECT_TRUE(plgbase::FindPlug("pmC2"));
    }
    EXPECT_TRUE(utils::Eventually([] { return plgbase::FindPlug("pmC2") && !plgbase::FindPlug("pmC1"); }));
    m->Close();
    plgbase::DeferPlugs();
  }
}

// A change that meets a run in progress is read when that run ends.
TEST_F(PlugMakerMixTest, AChangeDuringARunIsReadWhenItEnds) {
  utils::CheckInitialDefaultWorkers(2, 2, 32, 8192);
  auto gate = std::make_shared<utils::Gate>();
  auto held = std::make_shared<std::atomic<bool>>(true);
  auto inside = std::make_shared<std::atomic<int>>(0);
  auto node = evthub::DefaultEvtHub().CheckGetEvtNode("pm.hold", true);
  int32_t fnId = node->Add2Evt([gate, held, inside](const corekit::Args&) {
    ++*inside;
    if (held->load()) gate->Pass();
    return true;
  });
  maker->SetPlugID("pmH");
  const std::string head = R"({"load-delay-secs":0,"reload-interval-secs":0,"json-preproc":"pm.hold",)";
  std::thread first([&] { Conf(maker, head + R"("src-json":[{"id":"pmH1","type":"test.a"}]})"); });
  ASSERT_TRUE(utils::Eventually([&] { return inside->load() == 1; }));
  Conf(maker, head + R"("src-json":[{"id":"pmH2","type":"test.a"}]})");
  EXPECT_FALSE(plgbase::FindPlug("pmH2")) << "the run in progress holds the list";
  held->store(false);
  gate->Open();
  first.join();
  EXPECT_TRUE(utils::Eventually([] { return plgbase::FindPlug("pmH2") && !plgbase::FindPlug("pmH1"); }));
  maker->Close();
  node->RemoveEvt(fnId);
  evthub::DefaultEvtHub().ReleasesEvtNode("pm.hold");
}

// A run whose source answers after the maker was closed (a slow URL) loads
// and closes nothing; what the maker made before stays.
TEST_F(PlugMakerMixTest, AListReadAfterTheMakerClosedChangesNothing) {
  auto gate = std::make_shared<utils::Gate>();
  auto inside = std::make_shared<std::atomic<int>>(0);
  auto node = evthub::DefaultEvtHub().CheckGetEvtNode("pm.late", true);
  int32_t fnId = node->Add2Evt([gate, inside](const corekit::Args&) {
    if (++*inside == 2) gate->Pass();
    return true;
  });
  maker->SetPlugID("pmL");
  Conf(maker, R"({"load-delay-secs":0,"json-preproc":"pm.late","src-json":[{"id":"pmL1","type":"test.a"}]})");
  ASSERT_TRUE(plgbase::FindPlug("pmL1"));
  std::thread late([&] { List(R"([{"id":"pmL7","type":"test.a"}])"); });
  ASSERT_TRUE(utils::Eventually([&] { return inside->load() == 2; }));
  maker->Close();
  gate->Open();
  late.join();
  EXPECT_FALSE(plgbase::FindPlug("pmL7"));
  EXPECT_TRUE(plgbase::FindPlug("pmL1")) << "a closed maker's plugins stay";
  node->RemoveEvt(fnId);
  evthub::DefaultEvtHub().ReleasesEvtNode("pm.late");
}

// A definition dropped for want of "id" or "type" is told once with its
// unknown keys; one with a misspelt key reaches the load, which names it.
TEST_F(PlugMakerMixTest, DroppedDefinitionsAndMisspeltKeysAreNamed) {
  maker->SetPlugID("pmD");
  Conf(maker, "{}");
  plgbase::testing::LogCapture log;
  const char* list = R"([{"id":"pmD1","typ":"test.a"},{"idd":"pmD2","type":"test.a"},{"id":"pmD3","type":"test.a","cnof":{}}])";
  List(list);
  List(list);
  const std::string keys = "插件定义的项为id、type、changedlst、conf、__plug_disable";
  EXPECT_EQ(testing::HistoryTexts(Page("type=98&n=100")),
            (std::vector<std::string>{
                "配置有效插件:1, 加载更新插件:1, 关闭插件:0",
                R"(配置[{"idd":"pmD2","type":"test.a"}]忽略,没有指定id, 未知的插件定义项:idd, )" + keys,
                R"(配置[{"id":"pmD1","typ":"test.a"}]忽略,没有指定type, 未知的插件定义项:typ, )" + keys}))
      << "newest first, each once";
  EXPECT_TRUE(plgbase::FindPlug("pmD3"));
  const auto lines = log.Lines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "STATE:5:[pmD3]未知的插件定义项:cnof, " + keys), 1)
      << ::testing::PrintToString(lines);
}

// Makers whose lists load each other: each change reaches the registry.
TEST_F(PlugMakerMixTest, MakersLoadingEachOtherLoseNoDefinition) {
  utils::CheckInitialDefaultWorkers(2, 2, 32, 8192);
  RegisterPlugMakerMix();
  const corekit::Duration wait = plgbase::ConfigPlugStartWait(200 * corekit::Millisecond);
  // A loads B, whose list gives A a new list naming a3 (and keeping B).
  const std::string b = R"({"id":"pmB","type":"utils.plug.maker.mix","conf":{"load-delay-secs":0,)"
                        R"("reload-interval-secs":0,"src-json":[{"id":"pmA","type":"utils.plug.maker.mix",)"
                        R"("conf":{"load-delay-secs":0,"reload-interval-secs":0,"checkremove-flag":0,)"
                        R"("src-json":[{"id":"pmA3","type":"test.a"}]}}]}})";
  plgbase::PlgCheckReloadFromJSONStr(R"({"id":"pmA","type":"utils.plug.maker.mix","conf":{"load-delay-secs":0,)"
                                     R"("reload-interval-secs":0,"src-json":[)" + b + "]}}");
  EXPECT_TRUE(utils::Eventually([] { return plgbase::FindPlug("pmA3") != nullptr; }));
  EXPECT_TRUE(utils::Eventually([] { return plgbase::LoadsRunning() == 0; }));
  plgbase::ConfigPlugStartWait(wait);
}

TEST_F(PlugMakerMixTest, UrlListIsLoadedAndAFailedFetchChangesNothing) {
  PrjHttpClt::SetupPackage();
  std::string body = R"({"list":[{"id":"pmU","type":"test.a"}]})";
  httpserver::testing::TestServer srv(httpserver::HandlerOf([&body](httpserver::ResponseWriter& w, httpserver::Request& r) {
    if (r.URL.Path == "/gone") {
      httpserver::WriteError(w, "gone", 404);
      return;
    }
    w.Write(body);
  }));
  ASSERT_FALSE(srv.listen_err);
  Conf(maker, R"({"url":")" + srv.URL("/list") + R"(","load-delay-secs":0})");
  EXPECT_TRUE(plgbase::FindPlug("pmU"));

  auto other = std::make_shared<DbPlglMakerMix>();
  Conf(other, R"({"url":")" + srv.URL("/gone") + R"(","load-delay-secs":0})");
  EXPECT_TRUE(plgbase::FindPlug("pmU"));
  httpserver::ResponseRecorder w;
  auto r = httpserver::NewRequest("GET", "/plug/pm2/status?type=98");
  plgnet::PlgHttpRec rec(&w, &r);
  other->OnHttpStatus(rec);
  EXPECT_NE(w.Body.find("获取URL:" + srv.URL("/gone") + "异常, "), std::string::npos) << w.Body;
  other->Close();

  // Save to local: the fetched list replaces the list file.
  std::string dir = ::testing::TempDir() + "pm_url_" + std::to_string(getpid());
  auto saver = std::make_shared<DbPlglMakerMix>();
  httpserver::ResponseRecorder w0;
  auto r0 = httpserver::NewRequest("GET", "/plug/pm3/status?type=95");
  plgnet::PlgHttpRec rec0(&w0, &r0);
  saver->OnHttpStatus(rec0);
  auto [noFile, perr] = wrapper::NewSVFromBuf(w0.Body);
  ASSERT_FALSE(perr) << w0.Body;
  EXPECT_EQ(noFile.IntByName("code", 0), -1);
  EXPECT_EQ(noFile.StringByName("msg", ""), "未设置本地配置文件, 不能进行本地存储");
  body = R"({"list":[{"id":"pmU2","type":"test.a"}]})";
  Conf(saver, R"({"filename-json":")" + dir + R"(/sub/list.json","url":")" + srv.URL("/list") + R"(","load-delay-secs":0})");
  httpserver::ResponseRecorder w2;
  auto r2 = httpserver::NewRequest("GET", "/plug/pm3/status?type=95");
  plgnet::PlgHttpRec rec2(&w2, &r2);
  saver->OnHttpStatus(rec2);
  EXPECT_EQ(w2.Body, R"({"code":0})");
  auto [saved, err] = wrapper::NewSVFromFile(dir + "/sub/list.json");
  ASSERT_FALSE(err);
  EXPECT_EQ(saved.AsJSONBytesEx(false, false), body);
  EXPECT_TRUE(plgbase::FindPlug("pmU2"));
  saver->Close();
  std::filesystem::remove_all(dir);
}

TEST_F(PlugMakerMixTest, TimerRunsEachIntervalUntilStopped) {
  utils::CheckInitialDefaultWorkers(2, 2, 32, 8192);
  // Held by the process-wide hub's function too: a late run finds it alive.
  auto runs = std::make_shared<std::atomic<int>>(0);
  auto node = evthub::DefaultEvtHub().CheckGetEvtNode("pm.count", true);
  int32_t fnId = node->Add2Evt([runs](const corekit::Args&) { return ++*runs > 0; });
  Conf(maker, R"({"interval":0.05,"json-preproc":"pm.count","src-json":[],"load-delay-secs":0})");
  EXPECT_TRUE(utils::Eventually([&] { return runs->load() >= 3; }));

  Conf(maker, R"({"interval":0})");
  // Over six intervals no run comes but the one that may have been in
  // flight: a window, not a wait for something to happen.
  const int stopped = runs->load();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_LE(runs->load(), stopped + 1);
  maker->Close();
  node->RemoveEvt(fnId);
  evthub::DefaultEvtHub().ReleasesEvtNode("pm.count");
}

TEST_F(PlugMakerMixTest, MessageListPageCleansResizesFiltersAndLimits) {
  // Elements that are not JSON each leave one warning.
  List(R"(["a1","b2","a3"])");
  auto lines = [this](const std::string& query) { return testing::HistoryTexts(Page("type=98" + query)); };
  using V = std::vector<std::string>;
  EXPECT_EQ(lines(""), (V{"模版解析异常:a3", "模版解析异常:b2", "模版解析异常:a1"}));
  EXPECT_EQ(lines("&searchval=a"), (V{"模版解析异常:a3", "模版解析异常:a1"}));
  EXPECT_EQ(lines("&n=1"), (V{"模版解析异常:a3"}));
  EXPECT_EQ(lines("&configmax=2").size(), 3u);  // the list shrinks at the next message
  List(R"(["c4"])");
  EXPECT_EQ(lines(""), (V{"模版解析异常:c4", "模版解析异常:a3"}));
  EXPECT_EQ(lines("&clean=1"), V{});
  EXPECT_EQ(lines(""), V{});
}

// A datasource on the test server and a table of plugin rows; the maker
// fills a template from each row.
class PlugMakerMixSqlTest : public PlugMakerMixTest {
 protected:
  void SetUp() override {
    PlugMakerMixTest::SetUp();
    QUORIN_REQUIRE_MYSQL_IN_SETUP(dsn);
    ds = db_utils::testing::UniqueName("pmsql");
    table = db_utils::testing::UniqueName("pmsql");
    PrjDBUtils::ConfigDatasourceAll(ds, dsn, "mysql", "", "", "");
    ASSERT_FALSE(Exec("CREATE TABLE " + table + " (ID VARCHAR(20), KIND VARCHAR(20), CONF TEXT)").err);
    maker->SetPlugID("pmq");
  }
  void TearDown() override {
    if (!dsn.empty()) {
      Exec("DROP TABLE IF EXISTS " + table);
      PrjDBUtils::RemoveDatasource(ds);
    }
    PlugMakerMixTest::TearDown();
  }
  db_utils::ExecResult Exec(const std::string& sql) { return PrjDBUtils::NewDAOHelper(ds)->ExecSQL(sql); }
  // The configuration of an SQL source; runs are not paced, the timer
  // never fires.
  std::string SqlConf(const std::string& sql, const std::string& more = "") {
    return R"({"interval":0.05,"reload-interval-secs":0,"load-delay-secs":0,)"
           R"("conf_templ":"{\"id\":\"$$id$$\",\"type\":\"$$kind$$\",\"conf\":\"$$[conf]$$\"}",)"
           R"("datasource":")" + ds + R"(","sql":")" + sql + "\"" + more + "}";
  }
  std::string dsn, ds, table;
  utils::testing::ScopedCaptureLogger log;
};

TEST_F(PlugMakerMixSqlTest, RowsFillTheTemplateAndRowsThatLeaveClosePlugins) {
  ASSERT_FALSE(Exec("INSERT INTO " + table + R"( VALUES ('pmS1','test.a','{"k":1}'),('pmS2','test.b',''))").err);
  // Upper-case columns reach the template in lower case.
  Conf(maker, SqlConf("SELECT ID, KIND, CONF FROM " + table + " ORDER BY ID"));
  EXPECT_TRUE(plgbase::FindPlug("pmS2"));
  EXPECT_NE(Page("type=2&id=pmS1").find(R"("conf":{"k":1})"), std::string::npos) << Page("type=2&id=pmS1");
  EXPECT_NE(Page("type=99&json=1").find(R"("sql":")" + corekit::Sprintf("[%s]:SELECT ID", ds)), std::string::npos)
      << Page("type=99&json=1");

  ASSERT_FALSE(Exec("DELETE FROM " + table + " WHERE ID='pmS2'").err);
  maker->innerDo();
  EXPECT_FALSE(plgbase::FindPlug("pmS2"));
  EXPECT_TRUE(plgbase::FindPlug("pmS1"));
}

TEST_F(PlugMakerMixSqlTest, FailedQueriesCloseNothingAndWarnInTheProcessLogOnly) {
  ASSERT_FALSE(Exec("INSERT INTO " + table + " VALUES ('pmS1','test.a','')").err);
  Conf(maker, SqlConf("SELECT ID, KIND, CONF FROM " + table));
  ASSERT_TRUE(plgbase::FindPlug("pmS1"));
  struct Case {
    std::string sql;
    std::string err;
  } cases[] = {
      {"SELECT ID FROM " + table + "_none", "doesn't exist"},
      // 150 x 150 rows.
      {"WITH RECURSIVE d(n) AS (SELECT 1 UNION ALL SELECT n+1 FROM d WHERE n < 150) SELECT a.n AS id FROM d a, d b",
       "查询数量(20001)超出最大允许打包数量(20000)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    log.logger->Clear();
    Conf(maker, SqlConf(c.sql));  // a new text runs at once
    EXPECT_TRUE(plgbase::FindPlug("pmS1"));
    const std::string want = "pmq|5|获取数据:" + c.sql + "异常, ";
    auto lines = log.logger->Lines();
    auto it = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(want, 0) == 0; });
    ASSERT_NE(it, lines.end());
    EXPECT_NE(it->find(c.err), std::string::npos) << *it;
    EXPECT_EQ(Page("type=98").find("获取数据"), std::string::npos);
  }
}

TEST_F(PlugMakerMixSqlTest, RunsReadTheListFileAndSaveToLocalWritesTheQueryRows) {
  std::string dir = ::testing::TempDir() + "pm_sql_" + std::to_string(getpid());
  std::filesystem::create_directories(dir);
  const std::string file = dir + "/list.json";
  const std::string fileList = R"([{"id":"pmF1","kind":"test.a","conf":""}])";
  std::ofstream(file) << fileList;
  Conf(maker, SqlConf("SELECT ID, KIND, CONF FROM " + table, R"(,"filename-json":")" + file + "\""));
  EXPECT_TRUE(plgbase::FindPlug("pmF1"));

  // Rows without a valid definition leave the file as it was.
  ASSERT_FALSE(Exec("INSERT INTO " + table + " VALUES ('pmS1','','')").err);
  EXPECT_EQ(Page("type=95"), R"({"code":0})");
  EXPECT_EQ(wrapper::NewSVFromFile(file).first.AsJSONBytesEx(false, false), fileList);

  ASSERT_FALSE(Exec("UPDATE " + table + " SET KIND='test.b'").err);
  EXPECT_EQ(Page("type=95"), R"({"code":0})");
  auto [saved, err] = wrapper::NewSVFromFile(file);
  ASSERT_FALSE(err);
  EXPECT_EQ(saved.AsJSONBytesEx(false, false), R"([{"id":"pmS1","kind":"test.b","conf":""}])");
  EXPECT_TRUE(plgbase::FindPlug("pmS1"));
  EXPECT_FALSE(plgbase::FindPlug("pmF1"));
  EXPECT_NE(Page("type=98").find("下载配置到本地, from OnHttpStatus"), std::string::npos);

  // The next run reads the file it wrote: nothing changes.
  maker->innerDo();
  EXPECT_TRUE(plgbase::FindPlug("pmS1"));
  std::filesystem::remove_all(dir);
}

}  // namespace plgutils
