// A definition's own keys are checked wherever it is loaded from: a
// misspelt one is named with the plugin's id.
#include "hux/plg/plgbase/definition_keys.h"

#include <gtest/gtest.h>

#include <functional>

#include "corekit/factory/factory.h"
#include "hux/plg/plgbase/interfaces.h"
#include "hux/plg/plgbase/plg_testing.h"
#include "hux/plg/plgbase/plug_load.h"
#include "hux/plg/plgbase/registry.h"

namespace plgbase {
namespace {

// A plugin with a message page.
class PagePlug : public testing::RecPlug, public IStatusRequest {
 public:
  PagePlug() : RecPlug("test.page") {}
  std::any DoStatusRequestRequest(const corekit::Args&) override { return messages; }
  const std::shared_ptr<utils::SyncCycleList> messages = utils::NewSyncCycleList();
};

std::vector<std::string> Page(const std::string& id) {
  std::vector<std::string> out;
  auto* p = dynamic_cast<PagePlug*>(FindPlug(id).get());
  if (p == nullptr) return out;
  p->messages->Range([&](const corekit::Args& e) {
    out.push_back(std::any_cast<std::string>(e.at(0)));
    return true;
  });
  return out;
}

class DefinitionKeysTest : public testing::RegistryTest {
 protected:
  void SetUp() override {
    RegistryTest::SetUp();
    static const bool once = [] {
      factory::RegisterCreateFunc("test.page", [](const corekit::Args&) {
        return std::pair{std::any(corekit::ObjectPtr(std::make_shared<PagePlug>())), corekit::Error()};
      });
      return true;
    }();
    (void)once;
  }
};

const std::string kKeys = "插件定义的项为id、type、changedlst、conf、__plug_disable";

struct Row {
  const char* name;
  const char* def;
  std::vector<std::string> logged;  // the lines naming unknown definition keys
  bool onPage;                      // the plugin "k" runs and its page names them too
};

TEST_F(DefinitionKeysTest, UnknownKeysAreNamedOnEveryRoute) {
  const Row rows[] = {
      {"misspelt conf", R"({"id":"k","type":"test.page","cnof":{"x":1}})",
       {"STATE:5:[k]未知的插件定义项:cnof, " + kKeys}, true},
      {"misspelt type", R"({"id":"k","typ":"test.page"})", {"STATE:5:[k]未知的插件定义项:typ, " + kKeys}, false},
      {"misspelt id", R"({"idd":"k","type":"test.page"})",
       {"STATE:5:配置忽略,未知的插件定义项:idd, " + kKeys}, false},
      {"every key it may carry", R"({"id":"k","type":"test.page","changedlst":1,"conf":{},"__plug_disable":0})", {},
       true},
  };
  const std::pair<const char*, std::function<void(const std::string&)>> routes[] = {
      {"one definition", [](const std::string& def) { PlgCheckReloadFromJSONStr(def); }},
      {"a list", [](const std::string& def) { ReloadPlugsJSONStr("[" + def + "]"); }},
  };
  for (const auto& [route, load] : routes) {
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(route) + ": " + row.name);
      testing::LogCapture log;
      load(row.def);
      std::vector<std::string> named;
      for (const std::string& l : log.Lines()) {
        if (l.find("未知的插件定义项") != std::string::npos) named.push_back(l);
      }
      EXPECT_EQ(named, row.logged);
      ASSERT_EQ(FindPlug("k") != nullptr, row.onPage);
      if (row.onPage) {
        const std::vector<std::string> page = Page("k");
        ASSERT_EQ(page.size(), row.logged.size());
        // Each entry after its time stamp.
        for (size_t i = 0; i < page.size(); i++) EXPECT_EQ("STATE:5:" + page[i].substr(page[i].find(']') + 1), row.logged[i]);
      }
      DeferPlugs();
    }
  }
}

TEST(DefinitionKeys, AFewOfManyStrayKeysAreNamed) {
  auto def = wrapper::NewSVObject();
  def.SetKeyString("id", "k");
  for (int i = 0; i < 1000; i++) def.SetKeyInt("x" + std::to_string(i), i);
  const std::vector<std::string> keys = UnknownDefinitionKeys(def);
  ASSERT_EQ(keys.size(), 16u);
  EXPECT_EQ(keys.front(), "x0");
}

}  // namespace
}  // namespace plgbase
