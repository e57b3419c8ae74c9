#include "vek-plugs/sp/sputils/sync_func_list.h"

#include <gtest/gtest.h>

#include <any>
#include <vector>

#include "corekit/clock.h"

namespace sputils {
namespace {

class SyncFuncListTest : public ::testing::Test {
 protected:
  SyncFuncList::Func Record(const std::string& tag) {
    return [this, tag](const corekit::Args& args) {
      ran.push_back(tag + (args.empty() ? "" : std::any_cast<std::string>(args[0])));
    };
  }
  std::vector<std::string> Run() {
    ran.clear();
    list.ExecuteFuncs();
    return ran;
  }
  corekit::ScopedTestClock clock;  // names of one instant must still run newest first
  SyncFuncList list;
  std::vector<std::string> ran;
};

TEST_F(SyncFuncListTest, RunsNewestFirstAndKeepsEntries) {
  list.AddOrSet("a", Record("a"), {std::string("1")});
  list.AddOrSet("b", Record("b"));
  list.AddOrSet("a", Record("A"), {std::string("2")});  // keeps the place of "a"
  EXPECT_EQ(Run(), (std::vector<std::string>{"b", "A2"}));
  EXPECT_EQ(Run(), (std::vector<std::string>{"b", "A2"}));
  EXPECT_TRUE(list.Remove("b"));
  EXPECT_FALSE(list.Remove("b"));
  EXPECT_EQ(Run(), (std::vector<std::string>{"A2"}));
  list.AddOrSet("b", Record("b"));  // added again: the newest now
  clock.Advance(corekit::Second);
  list.AddOrSet("c", Record("c"));
  EXPECT_EQ(Run(), (std::vector<std::string>{"c", "b", "A2"}));
  list.Clear();
  EXPECT_EQ(Run(), std::vector<std::string>{});
}

TEST_F(SyncFuncListTest, CallbacksMayChangeTheList) {
  list.AddOrSet("self", [this](const corekit::Args&) {
    list.Remove("self");
    list.AddOrSet("next", Record("next"));
  });
  EXPECT_EQ(Run(), std::vector<std::string>{});
  EXPECT_EQ(Run(), (std::vector<std::string>{"next"}));
}

}  // namespace
}  // namespace sputils
