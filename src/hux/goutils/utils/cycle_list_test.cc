#include "hux/goutils/utils/cycle_list.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace utils {
namespace {

int64_t FirstInt(const corekit::Args& entry) { return std::any_cast<int64_t>(entry.at(0)); }

std::vector<int64_t> Firsts(const SyncCycleList& h) {
  std::vector<int64_t> out;
  h.Range([&](const corekit::Args& e) {
    out.push_back(FirstInt(e));
    return true;
  });
  return out;
}

TEST(SyncCycleList, LogMsgKeepsTheLast1024StampedLines) {
  auto h = NewSyncCycleList();
  for (int i = 0; i <= 1024; ++i) h->LogMsg("msg %d", i);
  EXPECT_EQ(h->Count(), 1024);
  auto [found, first] = h->PeekFirst();
  ASSERT_TRUE(found);
  ASSERT_EQ(first.size(), 1u);
  const std::string line = std::any_cast<std::string>(first[0]);
  EXPECT_TRUE(std::regex_match(line, std::regex(R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\]msg 1)"))) << line;
  std::string newest;
  h->RangeDesc([&](const corekit::Args& e) {
    newest = std::any_cast<std::string>(e[0]);
    return false;
  });
  EXPECT_TRUE(newest.ends_with("]msg 1024")) << newest;
}

TEST(SyncCycleList, MaxSizeTrimsAtTheNextPushOnly) {
  SyncCycleList h;
  for (int64_t i = 0; i < 20; ++i) h.Push({i});
  h.ConfigMaxSize(10);
  EXPECT_EQ(h.Count(), 20);
  h.Push({int64_t{20}});
  EXPECT_EQ(h.Count(), 10);
  EXPECT_EQ(Firsts(h).front(), 11);

  for (int32_t unlimited : {0, -1}) {
    SCOPED_TRACE(unlimited);
    SyncCycleList all;
    all.ConfigMaxSize(unlimited);
    for (int64_t i = 0; i < 1500; ++i) all.Push({i});
    EXPECT_EQ(all.Count(), 1500);
  }
}

TEST(SyncCycleList, RangeCountsCallsAndStopsOnFalse) {
  SyncCycleList h;
  EXPECT_EQ(h.Range([](const corekit::Args&) { return true; }), 0);
  for (int64_t i = 1; i <= 5; ++i) h.Push({i, std::string("x")});
  int calls = 0;
  EXPECT_EQ(h.Range([&](const corekit::Args& e) {
    ++calls;
    EXPECT_EQ(e.size(), 2u);
    return FirstInt(e) != 3;
  }),
            3);
  EXPECT_EQ(calls, 3);
  std::vector<int64_t> desc;
  EXPECT_EQ(h.RangeDesc([&](const corekit::Args& e) {
    desc.push_back(FirstInt(e));
    return true;
  }),
            5);
  EXPECT_EQ(desc, (std::vector<int64_t>{5, 4, 3, 2, 1}));
}

TEST(SyncCycleList, VisitorMayChangeTheHistory) {
  SyncCycleList h;
  for (int64_t i = 1; i <= 3; ++i) h.Push({i});
  EXPECT_EQ(h.Range([&](const corekit::Args&) {
    h.Clear();
    h.Push({int64_t{9}});
    return true;
  }),
            3);
  EXPECT_EQ(Firsts(h), std::vector<int64_t>{9});
}

TEST(SyncCycleList, RemovalsReachOnRemoveEvent) {
  SyncCycleList h;
  std::vector<int64_t> removed;
  h.OnRemoveEvent = [&](const corekit::Args& e) { removed.push_back(FirstInt(e)); };
  h.ConfigMaxSize(3);
  for (int64_t i = 1; i <= 5; ++i) h.Push({i});
  EXPECT_EQ(removed, (std::vector<int64_t>{1, 2}));
  auto [ok, entry] = h.RemoveFirst();
  EXPECT_TRUE(ok);
  EXPECT_EQ(FirstInt(entry), 3);
  EXPECT_EQ(h.Clear(), 2);
  EXPECT_EQ(removed, (std::vector<int64_t>{1, 2, 3, 4, 5}));
  EXPECT_FALSE(h.RemoveFirst().first);
  EXPECT_FALSE(h.PeekFirst().first);
}

TEST(SyncCycleList, ConcurrentPushesStayBounded) {
  SyncCycleList h;
  h.ConfigMaxSize(100);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int64_t i = 0; i < 2000; ++i) {
        h.Push({i});
        if (i % 50 == 0) h.RangeDesc([](const corekit::Args& e) { return !e.empty(); });
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(h.Count(), 100);  // every push trims; the last ones settle it
}

}  // namespace
}  // namespace utils
