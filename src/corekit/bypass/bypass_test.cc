#include "corekit/bypass/bypass.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <thread>

namespace bypass {
namespace {

using corekit::Second;

class ByPassTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("TZ", "UTC", 1);
    tzset();
  }
  std::string Take(ByPassGroup& g) {
    ByPassItemPtr it = g.GetByPassNode();
    return it ? it->GetID() : "-";
  }
  std::string Takes(ByPassGroup& g, int n) {
    std::string out;
    for (int i = 0; i < n; i++) out += Take(g);
    return out;
  }
  corekit::ScopedTestClock clock{corekit::Time::Date(2024, 5, 6, 7, 8, 9, 0, corekit::Zone::UTC())};
};

TEST_F(ByPassTest, PriorityPrefersTheFirstUsableCandidate) {
  ByPassGroup g("g");
  g.UpdateByPassNode("B", 2, 0, std::string("b"));
  g.UpdateByPassNode("A", 1, 1, std::string("a"));
  ByPassItemPtr a = g.GetByPassNode();
  ASSERT_EQ(a->GetID(), "A");
  EXPECT_EQ(Takes(g, 2), "BB");
  g.ReleaseByPassNode(a, false, 0, "");
  EXPECT_EQ(Take(g), "A");
  EXPECT_EQ(std::any_cast<std::string>(a->GetData()), "a");

  for (int8_t s : {0, 2}) {
    SCOPED_TRACE(s);
    ByPassGroup p("p");
    p.ConfigStrategy(s);
    p.UpdateByPassNode("x", 1, 0, {});
    p.UpdateByPassNode("y", 2, 0, {});
    EXPECT_EQ(Takes(p, 3), "xxx");
  }
}

TEST_F(ByPassTest, RotationWrapsAndSkipsFullAndBlocked) {
  ByPassGroup g("g");
  g.ConfigStrategy(1);
  g.UpdateByPassNode("a", 1, 0, {});
  g.UpdateByPassNode("b", 2, 1, {});
  g.UpdateByPassNode("c", 3, 0, {});
  EXPECT_EQ(Takes(g, 4), "abca");  // b is now full
  EXPECT_EQ(Takes(g, 2), "ca");
  ByPassItemPtr c = g.GetByPassNode();
  ASSERT_EQ(c->GetID(), "c");
  g.ReleaseByPassNode(c, true, 30 * Second, "down");
  EXPECT_EQ(Takes(g, 2), "aa");
}

TEST_F(ByPassTest, FailedReleaseBlocksForItsDurationOnly) {
  ByPassGroup g("g");
  g.UpdateByPassNode("a", 1, 0, {});
  ByPassItemPtr a = g.GetByPassNode();
  g.ReleaseByPassNode(a, true, 0, "counted only");
  EXPECT_EQ(Take(g), "a");
  g.ReleaseByPassNode(a, true, 30 * Second, "timeout");
  EXPECT_EQ(Take(g), "-");
  clock.Advance(30 * Second);
  EXPECT_EQ(Take(g), "-");  // usable only strictly after the block time
  clock.Advance(1);
  EXPECT_EQ(Take(g), "a");
  EXPECT_EQ(g.Status(),
            "group:g, strategy:0(0)\n"
            "a\t1/0/3\t2024-05-06 07:08:39\t2,2024-05-06 07:08:09,timeout\n\n");
}

TEST_F(ByPassTest, UpdateReportsNewCandidatesAndOrderChangesOnly) {
  ByPassGroup g("g");
  EXPECT_TRUE(g.UpdateByPassNode("a", 0, 0, {}));
  EXPECT_FALSE(g.UpdateByPassNode("a", 0, 5, std::string("new data")));
  EXPECT_TRUE(g.UpdateByPassNode("a", 3, 5, {}));
  EXPECT_TRUE(g.DeleteByPassItem("a"));
  EXPECT_FALSE(g.DeleteByPassItem("a"));
  EXPECT_EQ(Take(g), "-");
}

TEST_F(ByPassTest, BatchKeepsConfirmedAndIgnoresReleasesOfRemoved) {
  ByPassGroup g("g");
  for (std::string id : {"A", "B", "C"}) g.UpdateByPassNode(id, 1, 0, id);
  g.ConfigStrategy(1);
  ByPassItemPtr held;
  while (!held || held->GetID() != "B") held = g.GetByPassNode();
  g.BeginUpdate();
  g.ConfigStrategy(0);
  g.UpdateByPassNode("A", 1, 0, std::string("A2"));
  g.UpdateByPassNode("C", 2, 0, std::string("C"));
  EXPECT_EQ(g.EndUpdate(true), 3);
  EXPECT_EQ(g.EndUpdate(true), 0);  // no batch open
  const std::string before = held->StatusLine(false);
  g.ReleaseByPassNode(held, true, Second, "ignored");
  EXPECT_EQ(held->StatusLine(false), before);
  EXPECT_EQ(Takes(g, 2), "AA");

  g.BeginUpdate();
  g.UpdateByPassNode("A", 1, 0, {});
  EXPECT_EQ(g.EndUpdate(false), 1);  // C stays unconfirmed
  EXPECT_NE(g.Status().find("\nC\t"), std::string::npos);
}

// The thread inside a batch takes candidates and reads status without
// locking its own lock again; what the batch removed is not handed out.
TEST_F(ByPassTest, BatchOwnerTakesCandidatesAndReadsStatus) {
  ByPassMananger m;
  ByPassGroupPtr g = m.CheckGetByPassGroup("g", true);
  for (std::string id : {"A", "B"}) g->UpdateByPassNode(id, id == "A" ? 1 : 2, 0, id);
  g->BeginUpdate();
  g->DeleteByPassItem("A");
  ByPassItemPtr taken = g->GetByPassNode();
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->GetID(), "B");
  EXPECT_NE(g->Status().find("\nB\t1/0/1\t"), std::string::npos) << g->Status();
  EXPECT_NE(m.GetStatusText(1).find("group:g, "), std::string::npos);
  EXPECT_EQ(g->EndUpdate(true), 1);
  g->ReleaseByPassNode(taken, false, 0, "");
  EXPECT_EQ(Take(*g), "-");  // B was not confirmed by the batch
}

TEST_F(ByPassTest, ManagerFallsBackToTheDefaultGroup) {
  ByPassMananger m;
  EXPECT_EQ(m.CheckGetByPassGroup("east", false), nullptr);
  EXPECT_EQ(m.CheckGetByPassGroup("east", false), nullptr);
  ByPassGroupPtr east = m.CheckGetByPassGroup("east", true);
  EXPECT_EQ(m.CheckGetByPassGroup("east", false), east);
  east->UpdateByPassNode("e1", 1, 0, std::string("host=e1"));
  EXPECT_EQ(m.GetByPassNode("west"), nullptr);
  EXPECT_TRUE(m.TrySetDefault("east"));
  EXPECT_EQ(m.GetByPassNode("west")->GetID(), "e1");
  EXPECT_EQ(m.GetByPassNode("")->GetID(), "e1");
  EXPECT_FALSE(m.TrySetDefault("west"));
  EXPECT_EQ(m.GetByPassNode("west"), nullptr);
  EXPECT_TRUE(m.TrySetDefault("east"));
  EXPECT_FALSE(m.TrySetDefault(""));
  EXPECT_EQ(m.GetByPassNode(""), nullptr);
}

// A refusal says why no candidate could be taken.
TEST_F(ByPassTest, WhyNoneNamesTheMissingGroupAndEachFullOrPausedMember) {
  ByPassMananger m;
  EXPECT_EQ(m.WhyNone(""), "没有默认分流组");
  ByPassGroupPtr g = m.CheckGetByPassGroup("g", true);
  ASSERT_TRUE(m.TrySetDefault("g"));
  EXPECT_EQ(m.WhyNone(""), "分流组没有成员");
  g->UpdateByPassNode("a", 1, 1, std::string("a"));
  g->UpdateByPassNode("b", 2, 0, std::string("b"));
  EXPECT_EQ(m.WhyNone("g"), "");
  ByPassItemPtr a = m.GetByPassNode("");
  ByPassItemPtr b = m.GetByPassNode("");
  ASSERT_TRUE(a && b);
  g->ReleaseByPassNode(b, true, 30 * Second, "down");
  EXPECT_EQ(m.GetByPassNode(""), nullptr);
  EXPECT_EQ(m.WhyNone(""), "成员[a]已满(1/1); 成员[b]暂停使用至2024-05-06 07:08:39");
}

TEST_F(ByPassTest, ManagerStatusListsGroupsWithCandidates) {
  ByPassMananger m;
  EXPECT_EQ(m.GetStatusText(1), "");
  m.CheckGetByPassGroup("empty", true);
  auto b = m.CheckGetByPassGroup("b", true);
  auto a = m.CheckGetByPassGroup("a", true);
  b->UpdateByPassNode("b1", 1, 2, std::string("host=b1"));
  a->UpdateByPassNode("a1", 1, 0, int64_t{7});
  m.TrySetDefault("b");
  m.ReleaseByPassNode(m.GetByPassNode("b"), true, -1, "refused");
  EXPECT_EQ(m.GetStatusText(1),
            "group:a, strategy:0(0)\n"
            "a1\t7\t0/0/0\t\t0,,\n\n"
            "group:b(def), strategy:0(0)\n"
            "b1\thost=b1\t0/2/1\t\t1,2024-05-06 07:08:09,refused\n\n");
  EXPECT_EQ(m.GetStatusText(0), "");
  EXPECT_EQ(m.CheckGetByPassGroup("empty", false)->Status(), "group:empty, strategy:0(0)\n\n");
  EXPECT_EQ(ByPassGroup("").Status(), "strategy:0(0)\n\n");
}

// Takes and releases from many threads while the group is reloaded in
// batches: every take is released, nothing goes negative.
TEST_F(ByPassTest, ConcurrentTakesDuringBatchReloads) {
  ByPassMananger m;
  ByPassGroupPtr g = m.CheckGetByPassGroup("g", true);
  g->UpdateByPassNode("a", 1, 2, {});
  m.TrySetDefault("g");
  std::atomic<bool> stop{false};
  std::vector<std::thread> users;
  for (int t = 0; t < 4; t++) {
    users.emplace_back([&] {
      while (!stop.load()) {
        if (ByPassItemPtr it = m.GetByPassNode("nope")) m.ReleaseByPassNode(it, false, 0, "");
      }
    });
  }
  // Another thread's updates wait for the open batch instead of joining it.
  users.emplace_back([&] {
    for (int16_t i = 0; !stop.load(); i++) {
      g->UpdateByPassNode("d", i, 1, {});
      g->DeleteByPassItem("d");
    }
  });
  for (int i = 0; i < 300; i++) {
    g->BeginUpdate();
    g->ConfigStrategy(static_cast<int8_t>(i % 2));
    g->UpdateByPassNode("a", 1, 2, {});
    if (i % 3) g->UpdateByPassNode("b", 2, 0, std::string("b"));
    g->EndUpdate(true);
  }
  stop = true;
  for (auto& u : users) u.join();
  EXPECT_EQ(g->Status().find("-1/"), std::string::npos);
  EXPECT_NE(g->Status().find("a\t0/2/"), std::string::npos);
}

}  // namespace
}  // namespace bypass
