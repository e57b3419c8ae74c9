#include "vek-plugs/gnss/mphandler/mp_handler_wrapper.h"

#include <gtest/gtest.h>

#include <atomic>
#include <regex>
#include <string>

#include "corekit/capabilities.h"
#include "corekit/factory/factory.h"

namespace mphandler {
namespace {

// "mp.rec": answers with its "name" and counts its closes; "mp.plain": an
// object that is no handler.
class RecHandler : public corekit::Object, public MpHandler, public corekit::Closer {
 public:
  explicit RecHandler(std::string name) : name(std::move(name)) {}
  std::any GetMpData(const std::string& mp) override { return name + ":" + mp; }
  std::string GetSourceTable(const corekit::StrMap*) override { return "table of " + name; }
  bool MpExists(const std::string& mp) override { return mp == name; }
  corekit::Error Close() override {
    closes.fetch_add(1);
    return {};
  }
  const std::string name;
  std::atomic<int> closes{0};
};

std::vector<std::shared_ptr<RecHandler>>& made() {
  static std::vector<std::shared_ptr<RecHandler>> v;
  return v;
}

void registerTypes() {
  static const bool once = [] {
    factory::RegisterCreateFunc("mp.rec", [](const corekit::Args& args) {
      const auto& conf = std::any_cast<const corekit::StrMap&>(args.at(0));
      made().push_back(std::make_shared<RecHandler>(conf.StringByName("name", "")));
      return std::pair{std::any(corekit::ObjectPtr(made().back())), corekit::Error()};
    });
    factory::RegisterCreateFunc("mp.plain", [](const corekit::Args&) {
      return std::pair{std::any(std::make_shared<corekit::Object>()), corekit::Error()};
    });
    return true;
  }();
  (void)once;
}

TEST(MpHandlerWrapperTest, AnEmptyTextGivesNoHandlerFirstAndTheNullHandlerAfterAChange) {
  registerTypes();
  MpHandlerWrapper w;
  w.ReloadConf("");
  EXPECT_EQ(w.Inner(), nullptr);
  w.ReloadConf("type=rec&name=A");
  ASSERT_TRUE(w.Inner());
  EXPECT_TRUE(w.Inner()->MpExists("A"));
  EXPECT_FALSE(w.Inner()->MpExists("B"));
  EXPECT_EQ(std::any_cast<std::string>(w.Inner()->GetMpData("X")), "A:X");
  w.ReloadConf("");
  auto null = w.Inner();
  ASSERT_TRUE(null);
  EXPECT_TRUE(null->MpExists("anything"));
  EXPECT_EQ(null->GetSourceTable(nullptr), "");
  EXPECT_FALSE(null->GetMpData("anything").has_value());
}

TEST(MpHandlerWrapperTest, FailuresLeaveNoHandlerAndAreShownWithTheirTime) {
  registerTypes();
  struct Row {
    const char* name;
    std::string conf, err;
  };
  const Row rows[] = {
      {"no type", "name=A", "请指定类型"},
      {"unregistered", "type=nope", "[mp.nope]未注册创建方法"},
      {"not a handler", "type=plain", "mp.plain注册对象不支持MpMananger接口"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    MpHandlerWrapper w;
    w.ReloadConf("type=rec&name=A");
    w.ReloadConf(r.conf);
    EXPECT_EQ(w.Inner(), nullptr);
    const std::string shown = w.StatusText();
    EXPECT_TRUE(std::regex_match(shown, std::regex("\\[\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\](.*)"))) << shown;
    EXPECT_TRUE(shown.ends_with("]" + r.err)) << shown;
    // The failure stays shown through a later success.
    w.ReloadConf("type=rec&name=B");
    EXPECT_TRUE(w.Inner());
    EXPECT_EQ(w.StatusText(), shown);
  }
}

TEST(MpHandlerWrapperTest, AReplacedHandlerIsClosed) {
  registerTypes();
  made().clear();
  MpHandlerWrapper w;
  w.ReloadConf("type=rec&name=A");
  w.ReloadConf("type=rec&name=A");  // the same text: nothing made
  ASSERT_EQ(made().size(), 1u);
  w.ReloadConf("type=rec&name=B");
  ASSERT_EQ(made().size(), 2u);
  EXPECT_EQ(made()[0]->closes.load(), 1);
  EXPECT_EQ(made()[1]->closes.load(), 0);
  w.Close();
  EXPECT_EQ(made()[1]->closes.load(), 1);
  EXPECT_EQ(w.Inner(), nullptr);
  w.ReloadConf("type=rec&name=B");
  EXPECT_EQ(w.Inner(), nullptr);
  w.ReloadConf("type=rec&name=C");
  EXPECT_TRUE(w.Inner()->MpExists("C"));
}

}  // namespace
}  // namespace mphandler
