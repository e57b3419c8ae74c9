#include "hux/plg/plgbase/plg_base_loader.h"

#include <gtest/gtest.h>

#include "hux/goutils/utils/named_values.h"
#include "hux/plg/plgbase/plg_testing.h"
#include "hux/plg/plgbase/plug_list_rules.h"

namespace plgbase {
namespace {

using testing::Calls;
using Lines = std::vector<std::string>;
using Counts = std::tuple<int64_t, int64_t, int64_t>;

wrapper::SuperValue J(const std::string& json) { return wrapper::NewSVFromBuf(json).first; }

std::string Def(const std::string& id, const std::string& extra = "") {
  return R"({"id":")" + id + R"(","type":"test.a")" + extra + "}";
}

// The ids closed, in order, as the registry's release events show them.
class LoaderTest : public testing::RegistryTest {
 protected:
  Lines Closed() {
    Lines ids;
    for (const std::string& line : Calls().Take()) {
      if (line.rfind("plug/beforeRelease(", 0) == 0) ids.push_back(line.substr(19, line.find(',') - 19));
    }
    return ids;
  }
  std::unique_ptr<testing::EventRecorder> events = std::make_unique<testing::EventRecorder>();
  PlgBaseLoader loader;
};

TEST_F(LoaderTest, UpdatesCloseWhatLeftTheListNewestFirst) {
  EXPECT_EQ(loader.ReloadAll(J("[" + Def("p1") + "," + Def("p2") + "," + Def("p3") + "]")), (Counts{3, 3, 0}));
  EXPECT_EQ(loader.ReloadAll(J(R"({"list":[)" + Def("p1") + "," + Def("p2") + "," + Def("p3") + "]}")),
            (Counts{3, 0, 0}))
      << "unchanged texts are not handed over again";
  Calls().Take();
  EXPECT_EQ(loader.ReloadAll(J("[" + Def("p2") + "]")), (Counts{1, 0, 2}));
  EXPECT_EQ(Closed(), (Lines{"p3", "p1"}));
  EXPECT_TRUE(FindPlug("p2"));

  // A definition closed by other means comes back at the next update.
  PlgLoadCloseConfEx("p2", 0);
  EXPECT_EQ(loader.ReloadAll(J(Def("p2"))), (Counts{1, 1, 0})) << "an object without a list is one definition";
  EXPECT_TRUE(FindPlug("p2"));

  for (const char* disable : {R"(,"__plug_disable":1)", R"(,"__plug_disable":257)"}) {
    SCOPED_TRACE(disable);
    loader.ReloadAll(J(Def("p4")));
    Calls().Take();
    // The disabled definition counts as absent.
    EXPECT_EQ(loader.ReloadAll(J("[" + Def("p4", disable) + "]")), (Counts{0, 0, 1}));
    EXPECT_EQ(Closed(), Lines{"p4"});
  }
  loader.ReloadAll(J("[" + Def("p5") + "," + Def("p6") + "]"));
  Calls().Take();
  EXPECT_EQ(loader.ReloadAll(J("[]")), (Counts{0, 0, 2}));
  EXPECT_EQ(Closed(), (Lines{"p6", "p5"}));
  EXPECT_EQ(loader.DumpPlugsConfig(), "[]");
}

TEST_F(LoaderTest, OnlyASingleOpenUpdateMarks) {
  loader.Reload(J(Def("free")));
  loader.BeginUpdate();
  EXPECT_EQ(loader.EndUpdate(), 1) << "loaded without an update: unmarked";
  EXPECT_FALSE(FindPlug("free"));

  loader.BeginUpdate();
  loader.Reload(J(Def("kept")));
  loader.BeginUpdate();
  loader.Reload(J(Def("nested")));
  EXPECT_EQ(loader.EndUpdate(), 0) << "an inner update closes nothing";
  EXPECT_TRUE(FindPlug("nested"));
  Calls().Take();
  EXPECT_EQ(loader.EndUpdate(), 1);
  EXPECT_EQ(Closed(), Lines{"nested"});
  EXPECT_TRUE(FindPlug("kept"));

  EXPECT_EQ(loader.EndUpdate(), 0) << "an unmatched end changes nothing";
  loader.BeginUpdate();
  loader.Reload(J(Def("kept")));
  EXPECT_EQ(loader.EndUpdate(), 0) << "the unmatched end left the count at zero";
  EXPECT_TRUE(FindPlug("kept"));
}

TEST_F(LoaderTest, SinglePluginsByIdTypeAndConfiguration) {
  auto [obj, err] = loader.CheckLoadPluginConfig("one", "test.a", "");
  EXPECT_FALSE(err);
  EXPECT_EQ(obj, FindPlug("one"));
  EXPECT_EQ(Calls().Take().back(), "plug/changed(obj:one,one)");

  std::tie(obj, err) = loader.CheckLoadPlugin("two", "test.b", corekit::MakeArgs("a", 1, 7, "skipped", "b", "x"));
  ASSERT_TRUE(obj);
  // The held texts are the definitions' own JSON, oldest first.
  EXPECT_EQ(loader.DumpPlugsConfig(), "[" + PlugDefText(J(R"({"id":"one","type":"test.a","conf":{}})")) + ",\n" +
                                          PlugDefText(J(R"({"id":"two","type":"test.b","conf":{"a":1,"b":"x"}})")) +
                                          "]");
  EXPECT_EQ(loader.CheckLoadPlugin("x", "test.a", corekit::MakeArgs("a")).second.Error(), "kv Pairs 长度必须是双数");

  // "NONE" closes through the registry; the loader keeps the definition.
  std::tie(obj, err) = loader.CheckLoadPluginConfig("one", "NONE", "");
  EXPECT_FALSE(err);
  EXPECT_FALSE(obj);
  EXPECT_FALSE(FindPlug("one"));
  EXPECT_NE(loader.DumpPlugsConfig().find("NONE"), std::string::npos);

  std::tie(obj, err) = loader.CheckLoadPluginConfig("bad", "test.failcreate", R"({"password":"s3cret"})");
  EXPECT_FALSE(obj);
  EXPECT_EQ(err.Error(), "加载插件异常:cannot create\r\n" +
                             J(R"({"id":"bad","type":"test.failcreate","conf":{"password":"********"}})")
                                 .AsJSONBytesEx(false, true));

  Calls().Take();
  EXPECT_FALSE(loader.LoadPlugCloseConf("nobody"));
  EXPECT_TRUE(Calls().Take().empty());
  EXPECT_TRUE(loader.LoadPlugCloseConf("two"));
  EXPECT_FALSE(FindPlug("two"));
  EXPECT_FALSE(loader.LoadPlugCloseConf("two")) << "no longer held";

  // An id holding JSON's special characters stays one text.
  const std::string odd = "q\"u\\o\",\"type\":\"NONE";
  std::tie(obj, err) = loader.CheckLoadPluginConfig(odd, "test.a", "");
  EXPECT_FALSE(err);
  ASSERT_TRUE(obj);
  EXPECT_EQ(obj, FindPlug(odd));
  EXPECT_EQ(std::dynamic_pointer_cast<IPlugin_GetPlugID>(obj)->GetPlugID(), odd);
}

TEST_F(LoaderTest, ErrorsGoToTheCallback) {
  Lines errs;
  auto note = [&errs](const corekit::Error& err) { errs.push_back(err.Error()); };
  EXPECT_EQ(loader.ReloadJSONStr("{bad", note), (std::pair<int64_t, int64_t>{0, 0}));
  ASSERT_EQ(errs.size(), 1u);
  EXPECT_EQ(errs[0].rfind("非法的插件配置格式 {bad, \n", 0), 0u) << errs[0];

  // A named value that breaks the JSON of its definition.
  utils::RegisterFactoryVar("loaderbroken", std::string("{oops"));
  errs.clear();
  const std::string def = R"({"id":"p","type":"test.a","conf":"$$loaderbroken.object$$"})";
  EXPECT_EQ(loader.Reload(J(def), note), (std::pair<int64_t, int64_t>{0, 0}));
  ASSERT_EQ(errs.size(), 1u);
  const std::string text = PlugDefText(J(def));
  EXPECT_EQ(errs[0].rfind("解析插件异常:", 0), 0u);
  EXPECT_NE(errs[0].find("\r\n" + innerReplacePlaceholder(text)), std::string::npos) << errs[0];
  utils::UnRegisterFactoryVar("loaderbroken");

  // Without an id or a type a definition is not counted; without a
  // callback errors are dropped.
  EXPECT_EQ(loader.Reload(J(R"([{"id":"p"},{"type":"test.a"},{"id":"q","type":"test.failcreate"}])")),
            (std::pair<int64_t, int64_t>{1, 1}));
}

TEST_F(LoaderTest, NamedValuesAreFilledBeforeComparing) {
  utils::RegisterFactoryVar("loaderport", std::string("7"));
  const auto list = J(R"([{"id":"p","type":"test.a","conf":{"port":"$$loaderport$$"}}])");
  loader.ReloadAll(list);
  EXPECT_NE(loader.DumpPlugsConfig().find(R"("port":"7")"), std::string::npos) << loader.DumpPlugsConfig();
  EXPECT_EQ(loader.ReloadAll(list), (Counts{1, 0, 0}));
  utils::RegisterFactoryVar("loaderport", std::string("8"));
  EXPECT_EQ(loader.ReloadAll(list), (Counts{1, 1, 0})) << "the changed value makes a changed text";
  utils::UnRegisterFactoryVar("loaderport");

  Calls().Take();
  loader.CheckLoadPluginConfig("q", "test.b", "");
  loader.Close();
  EXPECT_EQ(Closed(), (Lines{"q", "p"}));
  EXPECT_EQ(loader.DumpPlugsConfig(), "[]");
}

}  // namespace
}  // namespace plgbase
