/*
 * Checks which configuration keys are reported as unknown, under which place and how often, using
 * a small plugin whose reads and declarations are both known. Some tests load that plugin through
 * the registry and compare the log with its message page; others call ConfigureWatched directly
 * with a callback that plays the plugin's part. Expected texts are compared whole and in order, so
 * the order of the reports is checked too.
 */
#include "hux/plg/plgbase/conf_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corekit/factory/factory.h"
#include "hux/goutils/utils/cycle_list.h"
#include "hux/plg/plgbase/interfaces.h"
#include "hux/plg/plgbase/plg_testing.h"
#include "hux/plg/plgbase/plug_load.h"
#include "hux/plg/plgbase/settings_decl.h"
#include "hux/plg/plgbase/status_page.h"

namespace plgbase {
namespace {

// Reads "addr", "output" and "groups", keeps a message page; declares an
// "output" object's "id" and "topic", each group's "id" and "list", each
// list member's "id" and "max".
class KeysPlug : public corekit::Object, public wrapper::IReloadConf, public IStatusRequest {
 public:
  // The values are thrown away, since asking for a key is what counts as reading it. The defaults
  // matter: they are gathered with the keys and compared in the last test.
  corekit::Error ReloadConf(const wrapper::SuperValue& conf) override {
    conf.StringByName("addr", ":7001");
    const wrapper::SuperValue out = conf.ValueByName("output");
    // "output" may also be a plain text such as "o", which has no members to ask for.
    if (out.IsObject()) {
      out.StringByName("id", "");
      out.StringByName("topic", "");
    }
    conf.ValueByName("groups").Range([](std::string_view, const wrapper::SuperValue& g) {
      g.StringByName("id", "");
      g.ValueByName("list").Range([](std::string_view, const wrapper::SuperValue& m) {
        m.StringByName("id", "");
        m.IntByName("max", 3);
        return true;
      });
      return true;
    });
    return {};
  }
  std::any DoStatusRequestRequest(const corekit::Args& args) override {
    auto [q, err] = NewSVArgs(false, args);
    // Only the message page is answered; the empty value for other types is what a status
    // interface without that page gives.
    if (q.IntByName("type", 0) == 98) return messages;
    return std::any();
  }
  // Made with the plugin and kept by it, so messages logged just after its configuration are still
  // there for the test to read.
  const std::shared_ptr<utils::SyncCycleList> messages = utils::NewSyncCycleList();
};

void RegisterKeysPlug() {
  // SetUp runs before each test, but the static initialiser declares and registers the types once
  // per process.
  static const bool once = [] {
    // A second name gathers apart from the other tests' loads.
    for (const char* type : {"test.keys", "test.keys.gathered"}) {
      DeclareSettings(type, {{"addr", "text", ":7001", ""},
                             {"output", "value", "", ""},
                             {"output.id", "text", "", ""},
                             {"output.topic", "text", "", ""},
                             {"groups", "value", "", ""},
                             {"groups[].id", "text", "", ""},
                             {"groups[].list", "value", "", ""},
                             {"groups[].list[].id", "text", "", ""},
                             {"groups[].list[].max", "integer", "3", ""}});
      factory::RegisterCreateFunc(type, [](const corekit::Args&) {
        return std::pair{std::any(corekit::ObjectPtr(std::make_shared<KeysPlug>())), corekit::Error()};
      });
    }
    return true;
  }();
  (void)once;
}

class ConfKeysTest : public testing::RegistryTest {
 protected:
  void SetUp() override {
    // The base fixture is set up before the types are registered.
    RegistryTest::SetUp();
    RegisterKeysPlug();
  }
  std::vector<std::string> Messages(const std::string& id) {
    std::vector<std::string> out;
    // FindPlug's temporary pointer ends with this statement, so p relies on the registry to keep
    // the plugin alive. An absent plugin, or one of another class, gives an empty list.
    auto* p = dynamic_cast<KeysPlug*>(FindPlug(id).get());
    if (p == nullptr) return out;
    p->messages->Range([&](const corekit::Args& e) {
      out.push_back(std::any_cast<std::string>(e.at(0)));
      return true;
    });
    return out;
  }
};

// Keeps only the lines on unknown keys, so other log output of a load does not disturb the exact
// comparisons.
std::vector<std::string> Warnings(testing::LogCapture& log) {
  std::vector<std::string> out;
  for (const std::string& l : log.Lines()) {
    if (l.find("未知的配置项") != std::string::npos) out.push_back(l);
  }
  return out;
}

TEST_F(ConfKeysTest, AKeyThePluginNeverReadsIsNamedOnceInTheLogAndOnItsMessagePage) {
  testing::LogCapture log;
  // "adr" is the misspelt key; "output" given as a text is declared and must not be reported.
  const char* misspelt = R"({"id":"p","type":"test.keys","conf":{"adr":"127.0.0.1:1","output":"o"}})";
  ASSERT_TRUE(PlgCheckReloadFromJSONStr(misspelt).obj);
  EXPECT_EQ(Warnings(log), (std::vector<std::string>{"STATE:5:[p]未知的配置项:adr, test.keys类型的插件不读取它"}));
  const std::vector<std::string> page = Messages("p");
  ASSERT_EQ(page.size(), 1u);
  // Searched rather than compared whole, because the list may put its own text before the message.
  EXPECT_NE(page[0].find("]未知的配置项:adr, test.keys类型的插件不读取它"), std::string::npos) << page[0];

  // Settings it reads, or none: nothing to name.
  for (const char* conf : {R"({"addr":"127.0.0.1:1","output":"o"})", "{}", R"("text")"}) {
    testing::LogCapture again;
    ASSERT_TRUE(PlgCheckReloadFromJSONStr(std::string(R"({"id":"p","type":"test.keys","conf":)") + conf + "}").obj);
    EXPECT_TRUE(Warnings(again).empty()) << conf;
  }
}

TEST_F(ConfKeysTest, KeysOfATextInUrlFormItsReaderDoesNotTakeAreNamedWithTheirPlace) {
  // keys is declared after m and so destroyed first, when the lambda returns. In the rows below
  // that is still inside the configure callback, where a load is there to take the names.
  const auto read = [](const std::string& text) {
    corekit::StrMap m;
    m.URLFormDecode(text);
    UrlFormKeys keys("cellConfig", m);
    m.StringByName("type", "");
    // Asking for km counts as taking it whether or not the text has it; kms remains untaken, as
    // only exact names match.
    m.IntByName("km", 1);
  };
  const struct {
    const char* text;
    std::vector<std::string> named;
  } rows[] = {
      {"type=vek&km=5", {}},
      {"type=vek&kms=5", {"STATE:5:[p]未知的配置项:cellConfig.kms, test.keys类型的插件不读取它"}},
      {"typ=vek&kms=5",
       {"STATE:5:[p]未知的配置项:cellConfig.kms, test.keys类型的插件不读取它",
        "STATE:5:[p]未知的配置项:cellConfig.typ, test.keys类型的插件不读取它"}},
      {"", {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    testing::LogCapture log;
    // No plugin object is passed, so only the log is checked here. The conf is empty, which leaves
    // the text as the one source of names.
    ConfigureWatched("p", "test.keys", nullptr, wrapper::NewSVObject(), [&] {
      read(row.text);
      return corekit::Error();
    });
    EXPECT_EQ(Warnings(log), row.named);
  }
  // The reader leaves kms untaken again, but this thread has no load running, so the name is
  // dropped.
  testing::LogCapture outside;
  read("kms=5");
  EXPECT_TRUE(Warnings(outside).empty()) << "nothing is named outside a load";
}

// A key of a connection text is named once, with its setting, though the
// handles binding the text and its part name it again.
TEST_F(ConfKeysTest, AKeyOfAConnectionTextIsNamedOnceWithItsSetting) {
  // kConnText marks the setting as a connection text, whose keys are checked against the node
  // types it names: outer for the text itself, inner for its "req." part.
  DeclareSettings("test.conn", {{"subconf", "value", "", "", SettingForm::kConnText}});
  DeclareNodeKeys("sp.test.outer", {"addr", "req.conntype"});
  DeclareNodeKeys("sp.test.inner", {"connstr"});
  // Two keys are wrong: adr, which the outer type does not declare, and conntsr in the "req."
  // part, which the inner type does not declare.
  auto [conf, err] = wrapper::NewSVFromBuf(
      R"({"subconf":"conntype=test.outer&adr=x&req.conntype=test.inner&req.connstr=y&req.conntsr=z"})");
  ASSERT_FALSE(err);
  testing::LogCapture log;
  ConfigureWatched("p", "test.conn", nullptr, conf, [&] {
    // Stands in for the handles, which name the same two keys by node type. Both are dropped as
    // repeats, so they appear once each, as subconf.adr and subconf.req.conntsr.
    NameUnknownKeys("sp.test.outer", {"adr"});
    NameUnknownKeys("sp.test.inner", {"conntsr"});
    // Matches no key found through a setting, so it is kept under its node type and comes last.
    NameUnknownKeys("sp.test.other", {"x"});  // a text of no setting
    return corekit::Error();
  });
  EXPECT_EQ(Warnings(log), (std::vector<std::string>{
                               "STATE:5:[p]未知的配置项:subconf.adr, test.conn类型的插件不读取它",
                               "STATE:5:[p]未知的配置项:subconf.req.conntsr, test.conn类型的插件不读取它",
                               "STATE:5:[p]未知的配置项:sp.test.other.x, test.conn类型的插件不读取它",
                           }));
}

TEST_F(ConfKeysTest, UnknownMembersOfNestedObjectsAreNamedWithTheirPlace) {
  testing::LogCapture log;
  // A wrong key is planted at each of three depths. Members of a list are shown by their "id", so
  // the one in m1 of g1 becomes groups[g1].list[m1].conntsr; group g2 has only declared keys and
  // adds nothing.
  ASSERT_TRUE(PlgCheckReloadFromJSONStr(R"({"id":"p","type":"test.keys","conf":{
    "output":{"id":"o","topic":"t","topci":"x"},
    "groups":[{"id":"g1","defualt":true,"list":[{"id":"m1","max":1,"conntsr":"x"}]},{"id":"g2","list":[{"id":"m2"}]}]}})")
                  .obj);
  EXPECT_EQ(Warnings(log), (std::vector<std::string>{
                               "STATE:5:[p]未知的配置项:output.topci, test.keys类型的插件不读取它",
                               "STATE:5:[p]未知的配置项:groups[g1].defualt, test.keys类型的插件不读取它",
                               "STATE:5:[p]未知的配置项:groups[g1].list[m1].conntsr, test.keys类型的插件不读取它",
                           }));
  // The message page must hold the same number of entries as the log, one for each key.
  EXPECT_EQ(Messages("p").size(), 3u);
}

// What a type reads is gathered with its defaults, whatever it declares.
TEST_F(ConfKeysTest, TheKeysATypeReadsAreGatheredWithTheirDefaults) {
  // With an empty conf there is no output object and no group, so the members inside them are not
  // asked for and only the three outer keys are gathered.
  ASSERT_TRUE(PlgCheckReloadFromJSONStr(R"({"id":"p","type":"test.keys.gathered","conf":{}})").obj);
  std::string got;
  for (const wrapper::AskedKey& k : KeysReadByType("test.keys.gathered")) got += k.key + ":" + k.kind + "=" + k.def + ";";
  // The keys stand in the order the plugin asks for them. Only addr was read with a default, so
  // the other two end in an empty one.
  EXPECT_EQ(got, "addr:text=:7001;output:value=;groups:value=;");
  // A type that has not been loaded gives an empty list rather than an error.
  EXPECT_TRUE(KeysReadByType("test.none").empty());
}

}  // namespace
}  // namespace plgbase
