// A plugin whose start waits on something (a peer that never answers)
// holds nothing but itself: not its caller past the start wait, not the
// later definitions of a list, not a later load of its id, not the exit.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "hux/goutils/utils/runtime_testing.h"
#include "hux/plg/plgbase/load_runner.h"
#include "hux/plg/plgbase/plg_testing.h"

namespace plgbase {
namespace {

using testing::Calls;
using Lines = std::vector<std::string>;

std::atomic<utils::Gate*> heldGate{nullptr};
std::atomic<int> heldCreations{0};

// Its configuration waits at the test's gate, then goes as RecPlug's.
class HeldPlug : public testing::RecPlug {
 public:
  HeldPlug() : RecPlug("test.held") {}
  corekit::Error ReloadConf(const wrapper::SuperValue& conf) override {
    if (utils::Gate* g = heldGate.load()) g->Pass();
    // What a start applies once its peer answered: a plugin it loads.
    if (const wrapper::SuperValue load = conf ? conf.ValueByName("load") : wrapper::SuperValue()) {
      PlgCheckReloadFromJSON(load);
    }
    return RecPlug::ReloadConf(conf);
  }
};

class PlugStartTest : public testing::RegistryTest {
 protected:
  void SetUp() override {
    static const bool once = [] {
      factory::RegisterCreateFunc("test.held", [](const corekit::Args&) {
        heldCreations++;
        return std::pair{std::any(corekit::ObjectPtr(std::make_shared<HeldPlug>())), corekit::Error()};
      });
      return true;
    }();
    (void)once;
    RegistryTest::SetUp();
    heldCreations = 0;
    wait_ = ConfigPlugStartWait(200 * corekit::Millisecond);
    heldGate = &gate_;
  }
  void TearDown() override {
    gate_.Open();
    EXPECT_TRUE(utils::Eventually([] { return LoadsRunning() == 0; }));
    heldGate = nullptr;
    ConfigPlugStartWait(wait_);
    RegistryTest::TearDown();
  }
  // Runs fn on a thread of its own; true once it returned while the gate
  // was still shut (it waited for nobody's start).
  static bool ReturnsWhileHeld(const std::function<void()>& fn) {
    std::atomic<bool> returned{false};
    std::thread t([&] {
      fn();
      returned = true;
    });
    const bool ok = utils::Eventually([&] { return returned.load(); });
    if (!ok) heldGate.load()->Open();
    t.join();
    return ok;
  }
  // The change-history rows of the id, as JSON.
  static std::string History(const std::string& id) {
    wrapper::SuperValue rows = wrapper::NewSVArray();
    GetPlgChangedData(rows, id);
    return rows.AsJSONBytes(false);
  }

  utils::Gate gate_;
  corekit::Duration wait_ = 0;
};

constexpr const char* kHeld = R"({"id":"h","type":"test.held","conf":{"x":1}})";

TEST_F(PlugStartTest, AHeldStartAnswersStartingAndGoesOnInTheBackground) {
  PlgLoadResult r;
  ASSERT_TRUE(ReturnsWhileHeld([&] { r = PlgCheckReloadFromJSONStr(kHeld); }));
  EXPECT_EQ(r.code, kPlugStartingCode);
  EXPECT_EQ(r.err.Error(), "[h]插件启动中, 在后台继续");
  EXPECT_TRUE(FindPlug("h")) << "created, its configuration going on";
  EXPECT_NE(History("h").find(R"("err":"[h]插件启动中")"), std::string::npos) << History("h");
}

struct EndRow {
  const char* name;
  const char* def;
  std::string shown;   // the history row's err when it ended; "" for none
  std::string logged;  // the line of its end
  int warnings;
};

TEST_F(PlugStartTest, TheEndOfABackgroundStartReachesTheHistoryTheWarningsAndTheLog) {
  const EndRow rows[] = {
      {"started", kHeld, "", "STATE:4:[h]插件后台启动完成", 0},
      {"failed", R"({"id":"h","type":"test.held","conf":{"fail":"peer silent"}})", "peer silent",
       "STATE:5:[h]插件后台启动失败:peer silent", 1},
  };
  for (const EndRow& row : rows) {
    SCOPED_TRACE(row.name);
    utils::Gate gate;
    heldGate = &gate;
    PlgChangedList()->Clear();
    PlgLoadWarningList()->Clear();
    testing::LogCapture log;
    const std::string def = row.def;
    ASSERT_TRUE(ReturnsWhileHeld([def] { PlgCheckReloadFromJSONStr(def); }));
    gate.Open();
    ASSERT_TRUE(utils::Eventually([] { return LoadsRunning() == 0; }));
    const std::string shown = History("h");
    EXPECT_EQ(shown.find("启动中"), std::string::npos) << shown;
    if (row.shown.empty()) {
      EXPECT_EQ(shown.find("err"), std::string::npos) << shown;
    } else {
      EXPECT_NE(shown.find(R"("err":")" + row.shown + "\""), std::string::npos) << shown;
    }
    EXPECT_EQ(PlgLoadWarningList()->Count(), row.warnings);
    const Lines lines = log.Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), row.logged), lines.end()) << ::testing::PrintToString(lines);
    heldGate = &gate_;
    DeferPlugs();
  }
}

struct WhileHeldRow {
  const char* name;
  std::function<void()> meanwhile;  // must return while the start is held
  std::function<bool()> after;      // holds once the start was let go
};

TEST_F(PlugStartTest, NothingWaitsBehindAHeldStart) {
  const WhileHeldRow rows[] = {
      {"the later definitions of a list",
       [] { ReloadPlugsJSONStr(R"([{"id":"h","type":"test.held"},{"id":"next","type":"test.a"}])"); },
       [] { return FindPlug("next") != nullptr; }},
      {"a later load of the id",
       [] { PlgCheckReloadFromJSONStr(R"({"id":"h","type":"test.held","conf":{"x":2}})"); },
       [] { return heldCreations.load() == 1; }},
      {"its close", [] { PlgLoadCloseConfEx("h", 0); }, [] { return FindPlug("h") == nullptr; }},
      {"the closes at exit", [] { ClosePlugsInTurn({"h"}, 0, PlugStopDeadline()); }, [] { return FindPlug("h") == nullptr; }},
      {"the registry's end", [] { DeferPlugs(); }, [] { return true; }},
  };
  for (const WhileHeldRow& row : rows) {
    SCOPED_TRACE(row.name);
    utils::Gate gate;
    heldGate = &gate;
    heldCreations = 0;
    ASSERT_TRUE(ReturnsWhileHeld([] { PlgCheckReloadFromJSONStr(kHeld); }));
    EXPECT_TRUE(ReturnsWhileHeld(row.meanwhile));
    if (std::string(row.name) == "the later definitions of a list") {
      EXPECT_TRUE(FindPlug("next"));
    }
    gate.Open();
    EXPECT_TRUE(utils::Eventually([] { return LoadsRunning() == 0; }));
    EXPECT_TRUE(row.after());
    heldGate = &gate_;
    DeferPlugs();
  }
}

// At exit, a plugin listed after one whose start is stuck is closed at once,
// not after the stuck one's wait.
TEST_F(PlugStartTest, ExitClosesNeverWaitBehindAnotherIdsStart) {
  ASSERT_TRUE(ReturnsWhileHeld([] { PlgCheckReloadFromJSONStr(kHeld); }));
  ASSERT_FALSE(PlgCheckReloadFromJSONStr(R"({"id":"a","type":"test.a"})").err);
  // a's runner may still be on its way out once the load answered.
  ASSERT_TRUE(utils::Eventually([] { return LoadsRunning() == 1; }));
  std::thread exitPath([] {
    ClosePlugsInTurn({"h", "a"}, 0, std::chrono::steady_clock::now() + utils::kEventually);
  });
  EXPECT_TRUE(utils::Eventually([] { return FindPlug("a") == nullptr; })) << "closed while h still starts";
  EXPECT_TRUE(FindPlug("h"));
  gate_.Open();
  exitPath.join();
  EXPECT_TRUE(utils::Eventually([] { return FindPlug("h") == nullptr; }));
}

struct RemovedRow {
  const char* name;
  std::function<void()> meanwhile;  // while the start is held
  bool applied;                     // the start's load of "child" goes through
};

TEST_F(PlugStartTest, AStartThatEndsAfterItsPluginWasRemovedLoadsNothing) {
  const RemovedRow rows[] = {
      {"closed", [] { PlgLoadCloseConfEx("h", 0); }, false},
      {"closed at exit", [] { ClosePlugsInTurn({"h"}, 0, PlugStopDeadline()); }, false},
      {"closed, then defined again",
       [] {
         PlgLoadCloseConfEx("h", 0);
         PlgCheckReloadFromJSONStr(R"({"id":"h","type":"test.held","conf":{"x":2}})");
       },
       true},
      {"configured anew", [] { PlgCheckReloadFromJSONStr(R"({"id":"h","type":"test.held","conf":{"x":2}})"); }, true},
  };
  for (const RemovedRow& row : rows) {
    SCOPED_TRACE(row.name);
    utils::Gate gate;
    heldGate = &gate;
    testing::LogCapture log;
    ASSERT_TRUE(ReturnsWhileHeld([] {
      PlgCheckReloadFromJSONStr(R"({"id":"h","type":"test.held","conf":{"load":{"id":"child","type":"test.a"}}})");
    }));
    EXPECT_TRUE(ReturnsWhileHeld(row.meanwhile));
    gate.Open();
    ASSERT_TRUE(utils::Eventually([] { return LoadsRunning() == 0; }));
    EXPECT_EQ(FindPlug("child") != nullptr, row.applied);
    const Lines lines = log.Lines();
    const bool refused = std::find(lines.begin(), lines.end(), "STATE:5:[h]插件已移除, 它启动中的加载不再生效:child") !=
                         lines.end();
    EXPECT_EQ(refused, !row.applied) << ::testing::PrintToString(lines);
    heldGate = &gate_;
    DeferPlugs();
  }
}

TEST_F(PlugStartTest, LaterLoadsOfAHeldIdRunOnceAfterItTheNewestWinning) {
  ASSERT_TRUE(ReturnsWhileHeld([] { PlgCheckReloadFromJSONStr(kHeld); }));
  Calls().Take();
  PlgLoadResult second, third;
  ASSERT_TRUE(ReturnsWhileHeld(
      [&] { second = PlgCheckReloadFromJSONStr(R"({"id":"h","type":"test.held","conf":{"x":2}})"); }));
  ASSERT_TRUE(ReturnsWhileHeld(
      [&] { third = PlgCheckReloadFromJSONStr(R"({"id":"h","type":"test.held","conf":{"x":3}})"); }));
  EXPECT_EQ(second.code, kPlugStartingCode);
  EXPECT_EQ(third.code, kPlugStartingCode);
  EXPECT_NE(History("h").find("[h]插件有更新的配置, 本次配置不再加载"), std::string::npos)
      << "the second one, taken over: " << History("h");
  gate_.Open();
  ASSERT_TRUE(utils::Eventually([] { return LoadsRunning() == 0; }));
  EXPECT_EQ(Calls().Take(), (Lines{R"(test.held:conf:{"x":1})", R"(test.held:conf:{"x":3})"}));
  EXPECT_EQ(heldCreations.load(), 1) << "reconfigured, never started twice";
}

TEST_F(PlugStartTest, ALoadThatEndsInTimeAnswersItsOwnResult) {
  gate_.Open();
  ConfigPlugStartWait(utils::kEventuallyDuration);
  auto ok = PlgCheckReloadFromJSONStr(kHeld);
  EXPECT_TRUE(ok.obj);
  EXPECT_EQ(ok.code, 0);
  auto failed = PlgCheckReloadFromJSONStr(R"({"id":"h","type":"test.held","conf":{"fail":"no"}})");
  EXPECT_EQ(failed.code, 503);
  EXPECT_EQ(failed.err.Error(), "no");
}

}  // namespace
}  // namespace plgbase
