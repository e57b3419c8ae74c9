/*
 * Exercises the list's linking rules, its walking cursor, its two range walks and the shared node
 * pool. Most list tests start from a fixture that appends one single-character string node per
 * letter and keeps a reference to each, so a test can name a node by index and still inspect it
 * after removal. Order is checked by joining the values into one string. The pool tests share
 * process-wide state with whatever ran before them, so they compare node identity, flags and an
 * upper limit on survivors, not an exact pool size.
 */
#include "corekit/dlinklist.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace corekit {
namespace {

std::string Text(const DLinkNodePtr& n) { return n ? std::any_cast<std::string>(n->Value) : "<none>"; }

std::string Join(const DLinklist& l) {
  std::string out;
  for (const std::any& v : l.List()) out += std::any_cast<std::string>(v);
  return out;
}

// Members are destroyed in reverse order, so the nodes vector drops its references first and the
// list then tears down a chain it alone holds, unless the test kept a node itself.
struct Filled {
  DLinklist list;
  std::vector<DLinkNodePtr> nodes;
  explicit Filled(std::string_view values) {
    for (char c : values) {
      DLinkNodePtr n = NewDlinknode();
      n->Value = std::string(1, c);
      list.Append(n);
      nodes.push_back(n);
    }
  }
};

TEST(DLinklist, NewListIsEmptyWithCursorMovingToSentinels) {
  DLinklist l;
  EXPECT_EQ(l.Count(), 0);
  EXPECT_EQ(l.First(), nullptr);
  EXPECT_EQ(l.SeekFirst(), nullptr);
  EXPECT_EQ(l.RemoveFirst(), nullptr);
  EXPECT_EQ(l.RemoveLast(), nullptr);
  EXPECT_TRUE(l.List().empty());
  EXPECT_EQ(l.FetchNext(), nullptr);
  EXPECT_EQ(l.FetchNext(), nullptr);  // stays on the tail sentinel
  EXPECT_EQ(l.FetchPre(), nullptr);   // the head sentinel is next to it
  // The cursor stands on the head sentinel here, so the appended node lies directly ahead of it
  // and the next step forward returns it.
  l.AppendValue(std::string("a"));
  EXPECT_EQ(Text(l.FetchNext()), "a");
}

TEST(DLinklist, InsertAppendAndEnds) {
  Filled f("bc");
  DLinkNodePtr a = NewDlinknode();
  a->Value = std::string("a");
  f.list.InsertToFirst(a);
  EXPECT_EQ(Join(f.list), "abc");
  EXPECT_EQ(f.list.Count(), 3);
  EXPECT_EQ(a->owner, &f.list);
  EXPECT_EQ(a->tag, 0);
  EXPECT_EQ(Text(f.list.First()), "a");
  EXPECT_EQ(Text(f.list.RemoveLast()), "c");
  EXPECT_EQ(Text(f.list.RemoveFirst()), "a");
  EXPECT_EQ(Join(f.list), "b");
  // The last node's next is the tail sentinel, not null. Code that walks with Next() therefore has
  // to stop on the tag, while First() hides the sentinel and returns null for an empty list.
  EXPECT_EQ(f.list.First()->Next()->tag, kTailSentinelTag);
  EXPECT_EQ(std::any_cast<std::string>(f.list.First()->Next()->Value), "fixTail");
}

TEST(DLinklist, RemoveRefusesForeignAndUnlinkedNodes) {
  Filled f("abc"), other("x");
  EXPECT_FALSE(f.list.Remove(other.nodes[0]));
  EXPECT_EQ(other.list.Count(), 1);
  EXPECT_TRUE(f.list.Remove(f.nodes[1]));
  EXPECT_EQ(f.nodes[1]->pre, nullptr);
  EXPECT_EQ(f.nodes[1]->next, nullptr);
  // The owner survives removal, so it cannot tell whether a node is still in the list. The second
  // Remove below has to be refused on the null links.
  EXPECT_EQ(f.nodes[1]->owner, &f.list);
  EXPECT_FALSE(f.list.Remove(f.nodes[1]));
  EXPECT_EQ(Join(f.list), "ac");
  EXPECT_EQ(f.list.Count(), 2);
  EXPECT_FALSE(f.list.Remove(nullptr));
}

TEST(DLinklist, LinkingALinkedNodeThrows) {
  Filled f("a"), other("x");
  // Both a foreign list and the node's own list must refuse it, and the joins below check that the
  // throw left both chains as they were.
  EXPECT_THROW(other.list.Append(f.nodes[0]), std::logic_error);
  EXPECT_THROW(f.list.InsertToFirst(f.nodes[0]), std::logic_error);
  EXPECT_EQ(Join(f.list), "a");
  EXPECT_EQ(Join(other.list), "x");
}

TEST(DLinklist, RemovingTheCursorNodeMovesCursorToSuccessor) {
  Filled f("abcd");
  EXPECT_EQ(Text(f.list.SeekFirst()), "a");
  EXPECT_EQ(Text(f.list.FetchNext()), "b");
  ASSERT_TRUE(f.list.Remove(f.nodes[1]));  // cursor now on "c"
  // The cursor already stands on "c", so stepping forward gives "d". A loop that removes the node
  // it has just fetched and then calls FetchNext would thus pass over the successor; "c" shows up
  // only on the way back.
  EXPECT_EQ(Text(f.list.FetchNext()), "d");
  EXPECT_EQ(f.list.FetchNext(), nullptr);
  EXPECT_EQ(Text(f.list.FetchPre()), "d");
  EXPECT_EQ(Text(f.list.FetchPre()), "c");
  EXPECT_EQ(Text(f.list.FetchPre()), "a");
  EXPECT_EQ(f.list.FetchPre(), nullptr);
  EXPECT_EQ(Text(f.list.SeekLast()), "d");
  DLinklist empty;
  EXPECT_EQ(empty.SeekLast(), nullptr);
  EXPECT_EQ(empty.FetchNext(), nullptr);  // from the tail sentinel
}

TEST(DLinklist, RangeVisitsAllAndCountsTrue) {
  Filled f("abcde");
  int calls = 0;
  EXPECT_EQ(f.list.Range([&](const std::any& v) {
    ++calls;
    auto s = std::any_cast<std::string>(v);
    return s == "b" || s == "d";
  }),
            2);
  // "b" and "d" make the count 2, yet all five nodes are visited: the visitor's result is a tally,
  // not a stop signal.
  EXPECT_EQ(calls, 5);
  EXPECT_EQ(f.list.Range([](const std::any&) { return false; }), 0);
}

TEST(DLinklist, RangeExRemovesFlaggedNodesAndStopsOnFalse) {
  Filled f("abc");
  std::vector<std::string> removed;
  auto cb = [&](const DLinkNodePtr& n) { removed.push_back(Text(n)); };
  EXPECT_EQ(f.list.RangeEx(
                [](int64_t i, const std::any&, bool& remove) {
                  // The index counts calls, so 1 is "b". The result is 3 even though one node has
                  // gone, because it reports nodes visited and not nodes left.
                  remove = i == 1;
                  return true;
                },
                cb),
            3);
  EXPECT_EQ(Join(f.list), "ac");
  EXPECT_EQ(removed, std::vector<std::string>{"b"});

  Filled g("abcd");
  EXPECT_EQ(g.list.RangeEx([](int64_t i, const std::any&, bool& remove) {
    remove = true;
    // Calls 0 and 1 continue and call 2 stops, so the result is 2. Index 2 is "c" although "a" and
    // "b" are already removed: removal does not shift the numbering.
    return i < 2;
  }),
            2);
  EXPECT_EQ(Join(g.list), "d");  // the stopping node is removed too

  Filled h("abc");
  removed.clear();
  h.list.RangeEx(
      [](int64_t, const std::any&, bool& remove) {
        remove = true;
        return true;
      },
      cb);
  EXPECT_EQ(h.list.Count(), 0);
  // The callback runs once per removed node, in list order, and the node still carries its value,
  // which Text reads.
  EXPECT_EQ(removed, (std::vector<std::string>{"a", "b", "c"}));
  DLinklist empty;
  EXPECT_EQ(empty.RangeEx([](int64_t, const std::any&, bool&) { return true; }), 0);
}

TEST(DLinklist, NodesAreListedInOrder) {
  Filled f("ab");
  auto nodes = f.list.Nodes();
  ASSERT_EQ(nodes.size(), 2u);
  EXPECT_EQ(nodes[0], f.nodes[0]);
  EXPECT_EQ(nodes[1], f.nodes[1]);
}

// Each node owns the next one, so simply dropping the first of 200000 would nest one destructor
// inside another and could exhaust the stack. The kept first node must end up unlinked too, or its
// next would hold the rest of the chain alive.
TEST(DLinklist, LongListIsDestroyedWithoutRecursion) {
  auto l = NewDlinklist();
  for (int i = 0; i < 200000; ++i) l->AppendValue(int64_t{i});
  DLinkNodePtr kept = l->First();
  l.reset();
  EXPECT_FALSE(kept->Linked());
}

TEST(DLinkNodePool, NodeEntersPoolOncePerTake) {
  DLinkNodePtr plain = NewDlinknode();
  plain->Value = std::string("x");
  plain->release2Pool();
  EXPECT_EQ(plain->poolflag.load(), kNodeNotPooled);
  EXPECT_TRUE(plain->Value.has_value());

  DLinkNodePtr n = NewDlinknodeFromPool();
  EXPECT_EQ(n->poolflag.load(), kNodeInUse);
  n->Value = std::string("x");
  n->release2Pool();
  EXPECT_EQ(n->poolflag.load(), kNodeInPool);
  EXPECT_FALSE(n->Value.has_value());
  n->release2Pool();  // already pooled: must not enter twice
  DLinkNodePtr first = NewDlinknodeFromPool();
  DLinkNodePtr second = NewDlinknodeFromPool();
  // Had the repeated release pooled the node again, these two takes could both be given it.
  EXPECT_NE(first, second);
  first->release2Pool();
  second->release2Pool();
}

TEST(DLinkNodePool, DestroyedListReturnsOnlyUnheldPoolNodes) {
  DLinkNodePtr held = NewDlinknodeFromPool();
  DLinkNodePtr free_node = NewDlinknodeFromPool();
  // A raw pointer remembers the node's identity without adding a reference that would keep it out
  // of the pool.
  DLinkNode* free_raw = free_node.get();
  {
    DLinklist l;
    l.Append(held);
    l.Append(free_node);
    // From here the list is the sole owner of this node, while the other is still referenced by
    // the test. That difference decides which one the list's destructor pools.
    free_node.reset();
  }
  EXPECT_EQ(held->poolflag.load(), kNodeInUse);  // still referenced: not pooled
  EXPECT_FALSE(held->Linked());
  DLinkNodePtr again = NewDlinknodeFromPool();
  EXPECT_EQ(again.get(), free_raw);
  again->release2Pool();
}

// Queues of slow peers take hundreds of thousands of nodes at once; once
// they are drained, only a few idle nodes may stay, or the nodes kept,
// scattered among freed buffers, hold the heap's pages from the system.
TEST(DLinkNodePool, KeepsFewIdleNodesAfterABurst) {
  constexpr int kBurst = 100000;
  std::vector<DLinkNodePtr> taken;
  for (int i = 0; i < kBurst; ++i) taken.push_back(NewDlinknodeFromPool());
  // Weak pointers see which nodes survive without keeping them alive. The strong references in
  // taken must be cleared before counting, or every node would look kept.
  std::vector<std::weak_ptr<DLinkNode>> watched(taken.begin(), taken.end());
  for (auto& n : taken) n->release2Pool();
  taken.clear();
  const auto kept = std::count_if(watched.begin(), watched.end(), [](const auto& w) { return !w.expired(); });
  EXPECT_LE(kept, 4096);
}

}  // namespace
}  // namespace corekit
