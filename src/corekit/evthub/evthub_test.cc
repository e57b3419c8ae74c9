/*
 * Checks the ids, run limits and snapshot runs of a node, and the counting that decides when a
 * shared node leaves its hub. Small callbacks that count their calls show which ones ran, and one
 * test puts six threads on a single name.
 */
#include "corekit/evthub/evthub.h"

#include <gtest/gtest.h>

#include <thread>

namespace evthub {
namespace {

// The callback keeps the raw pointer, so the counter must outlive its runs.
EvtFunc Answer(bool handled, int* calls) {
  return [handled, calls](const corekit::Args&) {
    ++*calls;
    return handled;
  };
}

TEST(EvtHubTest, CallbackIdsAreConsecutiveAcrossNodes) {
  EvtNode a("a"), b("b");
  int calls = 0;
  int32_t first = a.Add2Evt(Answer(true, &calls));
  EXPECT_EQ(b.Add2Evt(Answer(true, &calls)), first + 1);
  // This id belongs to b, and a node searches only its own list.
  EXPECT_FALSE(a.RemoveEvt(first + 1));
  EXPECT_EQ(a.Execute(0, {}), 1);
  EXPECT_TRUE(a.RemoveEvt(first));
  EXPECT_EQ(a.Execute(0, {}), 0);
}

TEST(EvtHubTest, ExecuteCountsAndStopsAtMax) {
  EvtNode n("n");
  int calls = 0;
  n.Add2Evt(Answer(false, &calls));
  n.Add2Evt(Answer(true, &calls));
  n.Add2Evt(Answer(true, &calls));
  EXPECT_EQ(n.Execute(0, {}), 2);
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(n.Execute(1, {}), 1);
  EXPECT_EQ(calls, 5);  // the false one ran, the last did not
}

TEST(EvtHubTest, CallbackMayChangeItsNodeForTheNextRun) {
  EvtNode n("n");
  int calls = 0;
  int32_t self = 0;
  // The id is known only after the add returns, so self is captured by reference and read when the
  // callback runs.
  self = n.Add2Evt([&](const corekit::Args& args) {
    n.RemoveEvt(self);
    n.Add2Evt(Answer(true, &calls));
    return args.size() == 2;
  });
  // The callback added during this run is not in the list the run took, so calls stays 0.
  EXPECT_EQ(n.Execute(0, corekit::MakeArgs(1, 2)), 1);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(n.Execute(0, {}), 1);
  EXPECT_EQ(calls, 1);
}

TEST(EvtHubTest, NodesAreSharedByNameUntilTheLastRelease) {
  EvtHub hub;
  EXPECT_EQ(hub.CheckGetEvtNode("row", false), nullptr);
  // Asked twice to show that a failed lookup leaves no entry behind.
  EXPECT_EQ(hub.CheckGetEvtNode("row", false), nullptr);
  EvtNodePtr a = hub.CheckGetEvtNode("row", true);
  EvtNodePtr b = hub.CheckGetEvtNode("row", false);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a->GetId(), "row");
  EXPECT_FALSE(hub.ReleasesEvtNode("row"));
  EXPECT_TRUE(hub.ReleasesEvtNode("row"));
  EXPECT_FALSE(hub.ReleasesEvtNode("row"));
  EXPECT_EQ(hub.CheckGetEvtNode("row", false), nullptr);
  EvtNodePtr c = hub.CheckGetEvtNode("row", true);
  // The pointer a still keeps the old node alive, so the new one cannot have the same address.
  EXPECT_NE(c, a);
  EXPECT_TRUE(hub.ReleasesEvtNode("row"));
}

// Take-and-release from many threads: a release never removes a node that
// another user holds.
TEST(EvtHubTest, ConcurrentUsersKeepTheirNode) {
  EvtHub hub;
  std::atomic<int> lost{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; t++) {
    threads.emplace_back([&] {
      for (int i = 0; i < 2000; i++) {
        EvtNodePtr n = hub.CheckGetEvtNode("k", true);
        // The first take keeps the count above zero, so this lookup must find the same node.
        if (hub.CheckGetEvtNode("k", false) != n) lost++;
        hub.ReleasesEvtNode("k");
        hub.ReleasesEvtNode("k");
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(lost.load(), 0);
  EXPECT_EQ(hub.CheckGetEvtNode("k", false), nullptr);
}

TEST(EvtHubTest, DefaultHubIsProcessWide) { EXPECT_EQ(&DefaultEvtHub(), &DefaultEvtHub()); }

}  // namespace
}  // namespace evthub
