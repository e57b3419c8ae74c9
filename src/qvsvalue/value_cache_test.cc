#include "qvsvalue/value_cache.h"

#include <gtest/gtest.h>

#include <thread>

#include "qvsvalue/json_reader.h"
#include "qvsvalue/value_testing.h"

namespace qvsvalue {
namespace {

TEST(ValueCache, RootRecordsItsArena) {
  NodeRef root = NewCacheValue(kObject);
  ValueCache* arena = root->ValueCache();
  ASSERT_NE(arena, nullptr);
  NodeRef child = root->SetKey("a", kObject);
  EXPECT_EQ(child->ValueCache(), nullptr);
  EXPECT_EQ(arena->Count(), 2u);
  // Children of deeper nodes are allocated one by one.
  child->SetKeyInt("deep", 1);
  EXPECT_EQ(arena->Count(), 2u);
  FreeValue(root.get());
}

TEST(ValueCache, FreeValueOfNullOrChild) {
  FreeValue(nullptr);
  NodeRef root = Parse(R"({"a":{"x":1},"b":2})");
  FreeValue(root->ValueByName("a"));
  EXPECT_EQ(Compact(root.get()), R"({"a":{},"b":2})");
}

TEST(ValueCache, ClearOnRootReusesRecords) {
  NodeRef root = NewCacheValue(kArray);
  ValueCache* arena = root->ValueCache();
  for (int i = 0; i < 20; i++) root->SetIndexInt(i, i);
  EXPECT_EQ(arena->Count(), 21u);
  QvValue* second = root->ValueByIndex(0);
  root->Clear();
  EXPECT_EQ(arena->Count(), 1u);
  EXPECT_EQ(root->Count(), 0);
  EXPECT_EQ(root->SetIndex(0, kString).get(), second);
  FreeValue(root.get());
}

// A released arena comes back from the pool with its records and their
// list storage: the next tree of the same shape reuses them.
TEST(ValueCache, ReleasedArenaIsReused) {
  NodeRef root = NewCacheValue(kArray);
  ValueCache* arena = root->ValueCache();
  for (int i = 0; i < 99; i++) root->SetIndex(i, kObject)->SetKeyInt("k", i);
  const size_t room = arena->Room();
  FreeValue(root.get());
  EXPECT_EQ(arena->Count(), 0u);
  NodeRef again = NewCacheValue(kArray);
  ASSERT_EQ(again->ValueCache(), arena);
  EXPECT_EQ(again.get(), root.get());
  for (int i = 0; i < 99; i++) again->SetIndex(i, kObject)->SetKeyInt("k", i);
  EXPECT_EQ(arena->Room(), room);
  EXPECT_EQ(again->ValueByIndex(98)->IntByName("k", -1), 98);
  FreeValue(again.get());
}

TEST(ValueCache, CountedNodesInsideAnArenaTreeAreReleased) {
  NodeRef root = NewCacheValue(kObject);
  NodeRef outside = Parse(R"({"kept":"a text longer than fifteen bytes"})");
  root->SetKeyValue("link", outside.get());
  root->SetKey("a", kObject)->SetKeyString("s", "another text longer than fifteen");
  FreeValue(root.get());
  EXPECT_EQ(outside->StringByName("kept", ""), "a text longer than fifteen bytes");
}

// Released records keep what they held until reused; dropping a link to
// a node of another arena, gone by then, must not touch that node.
TEST(ValueCache, ReusedRecordsDoNotTouchNodesOfOtherArenas) {
  NodeRef a = NewCacheValue(kObject);
  ValueCache* arena_a = a->ValueCache();
  NodeRef b = NewCacheValue(kArray);
  for (int i = 0; i < (1 << 18) + 10; i++) b->SetIndexInt(i, i);  // too large to be pooled again
  a->SetKeyValue("b", b.get());
  a->SetKey("c", kArray)->SetIndexValue(0, b->ValueByIndex(1));
  FreeValue(a.get());
  FreeValue(b.get());
  NodeRef again = NewCacheValue(kObject);
  EXPECT_EQ(again->ValueCache(), arena_a);
  again->SetKey("x", kArray);
  again->SetKey("y", kObject);
  EXPECT_EQ(Compact(again.get()), R"({"x":[],"y":{}})");
  FreeValue(again.get());
}

// Lists of reader-built arena trees are dropped unread when their records
// are reused; a list changed afterwards must be released properly (a
// leak here shows under the leak checker).
TEST(ValueCache, ChangedReaderListsAreReleasedOnReuse) {
  const std::string text = R"({"a":{"x":1},"b":[1,2]})";
  for (int round = 0; round < 3; round++) {
    auto [v, err] = NewValueFromJson(text, true, false);
    ASSERT_FALSE(err);
    QvValue* a = v->ValueByName("a");
    NodeRef counted = Parse(R"({"inner":"a text longer than fifteen bytes"})");
    a->SetKeyValue("c", counted.get());
    a->SetKeyString("long", "another text longer than fifteen bytes");
    v->ValueByName("b")->SetIndexValue(5, counted.get());
    EXPECT_EQ(Compact(a), R"({"x":1,"c":{"inner":"a text longer than fifteen bytes"},)"
                          R"("long":"another text longer than fifteen bytes"})");
    FreeValue(v.get());
  }
}

TEST(ValueCache, GetValueWithoutArena) {
  NodeRef v = NewNode(nullptr, kArray);
  EXPECT_EQ(v->Type(), kArray);
  EXPECT_EQ(v->ValueCache(), nullptr);
}

TEST(ValueCache, PoolAcrossThreads) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; t++) {
    threads.emplace_back([] {
      for (int i = 0; i < 200; i++) {
        auto [v, err] = NewValueFromJson(R"({"a":[1,2,{"b":"a text longer than fifteen"}]})", true, false);
        ASSERT_FALSE(err);
        EXPECT_EQ(v->ValueByPath(Names{"a", "2", "b"})->String(), "a text longer than fifteen");
        FreeValue(v.get());
      }
    });
  }
  for (auto& t : threads) t.join();
}

}  // namespace
}  // namespace qvsvalue
