#include "corekit/sync_func_list.h"

#include <gtest/gtest.h>

#include "corekit/clock.h"

namespace corekit {
namespace {

class SyncFuncListTest : public ::testing::Test {
 protected:
  SyncFuncList::Func Log(std::string name) {
    return [this, name](const Args&) { ran.push_back(name); };
  }
  SyncFuncList list;
  std::vector<std::string> ran;
};

TEST_F(SyncFuncListTest, NewestFirstAndReplacementKeepsPlace) {
  ScopedTestClock clock(Time::FromUnix(1000));
  list.AddOrSet("a", Log("a1"));
  clock.Advance(Second);
  list.AddOrSet("b", Log("b"));
  clock.Advance(Second);
  list.AddOrSet("a", Log("a2"));
  EXPECT_EQ(list.ExecuteFuncs(), 2);
  EXPECT_EQ(ran, (std::vector<std::string>{"b", "a2"}));
  EXPECT_EQ(list.ExecuteFuncs(), 2);
  EXPECT_EQ(ran.size(), 4u);
}

TEST_F(SyncFuncListTest, SameInstantStillRunsNewestFirst) {
  ScopedTestClock clock(Time::FromUnix(1000));
  for (std::string id : {"appuuid", "appfuncs", "x", "y"}) list.AddOrSet(id, Log(id));
  list.ExecuteFuncs();
  EXPECT_EQ(ran, (std::vector<std::string>{"y", "x", "appfuncs", "appuuid"}));
}

TEST_F(SyncFuncListTest, EmptyListRunsNothingAndArgumentsArriveInOrder) {
  EXPECT_EQ(list.ExecuteFuncs(), 0);
  Args got;
  list.AddOrSet("f", [&](const Args& args) { got = args; }, MakeArgs(1, "two", 3.0));
  list.ExecuteFuncs();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(std::any_cast<int64_t>(got[0]), 1);
  EXPECT_EQ(std::any_cast<std::string>(got[1]), "two");
  EXPECT_EQ(std::any_cast<double>(got[2]), 3.0);
}

TEST_F(SyncFuncListTest, CallbackMayAddEntriesForTheNextPass) {
  list.AddOrSet("adder", [this](const Args&) { list.AddOrSet("late", Log("late")); });
  EXPECT_EQ(list.ExecuteFuncs(), 1);
  EXPECT_TRUE(ran.empty());
  EXPECT_EQ(list.ExecuteFuncs(), 2);
  EXPECT_EQ(ran, (std::vector<std::string>{"late"}));
}

}  // namespace
}  // namespace corekit
