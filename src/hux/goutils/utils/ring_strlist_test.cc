#include "hux/goutils/utils/ring_strlist.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace utils {
namespace {

TEST(RingStrlist, JoinShowsRingOrderOldestFirst) {
  RingStrlist r(3);
  EXPECT_EQ(r.SlotN(), 3);
  r.WriteVal("a");
  EXPECT_EQ(r.Join(","), ",,a");
  r.WriteVal("b");
  r.WriteVal("c");
  EXPECT_EQ(r.Join(","), "a,b,c");
  r.CheckWrite("a");
  EXPECT_EQ(r.Join(","), "b,c,a");
  r.CheckWrite("d");
  EXPECT_EQ(r.Join(","), "c,a,d");
  r.WriteVal("d");  // written again even though present
  EXPECT_EQ(r.Join(","), "a,d,d");
}

TEST(RingStrlist, IndexLastWriteCountsWritesAgo) {
  RingStrlist r(3);
  for (const char* s : {"a", "b", "c"}) r.WriteVal(s);
  EXPECT_EQ(r.IndexLastWrite("c"), 0);
  EXPECT_EQ(r.IndexLastWrite("b"), 1);
  EXPECT_EQ(r.IndexLastWrite("a"), 2);
  EXPECT_EQ(r.IndexLastWrite("x"), -1);
  r.WriteVal("d");  // overwrites "a" in slot 0
  EXPECT_EQ(r.GetLastWriteIdx(), 0);
  EXPECT_EQ(r.IndexLastWrite("d"), 0);
  EXPECT_EQ(r.IndexLastWrite("b"), 2);
  EXPECT_EQ(r.Index("c"), 2);
  EXPECT_EQ(r.Index("a"), -1);
}

// Every position of the text relative to writeidx, in a ring of 5 holding
// "a".."e" oldest first, rotated by k.
TEST(RingStrlist, Move2LastAndRemoveFromEveryPosition) {
  const std::vector<std::string> texts = {"a", "b", "c", "d", "e"};
  for (int k = 0; k < 5; ++k) {
    for (const std::string& t : texts) {
      SCOPED_TRACE("rotation " + std::to_string(k) + " text " + t);
      std::string others;
      for (const std::string& o : texts) {
        if (o != t) others += o + ",";
      }
      RingStrlist moved(5), removed(5);
      for (RingStrlist* r : {&moved, &removed}) {
        r->MoveWriteIdx(k);
        for (const std::string& s : texts) r->WriteVal(s);
      }
      ASSERT_EQ(moved.Join(","), "a,b,c,d,e");
      EXPECT_TRUE(moved.Move2Last(t));
      EXPECT_EQ(moved.Join(","), others + t);
      EXPECT_EQ(moved.IndexLastWrite(t), 0);

      EXPECT_TRUE(removed.Remove(t));
      EXPECT_EQ(removed.Index(t), -1);
      std::string joined = removed.Join(",");
      std::string kept;
      for (char c : joined) {
        if (c != ',') kept += c;
      }
      std::string want;
      for (const std::string& o : texts) {
        if (o != t) want += o;
      }
      EXPECT_EQ(kept, want) << joined;
      removed.WriteVal("z");  // lands in the freed slot
      EXPECT_EQ(removed.IndexLastWrite("z"), 0);
      for (const std::string& o : texts) {
        if (o != t) {
          EXPECT_GE(removed.Index(o), 0) << o;
        }
      }
    }
  }
  EXPECT_FALSE(RingStrlist(3).Move2Last("x"));
  EXPECT_FALSE(RingStrlist(3).Remove("x"));
}

TEST(RingStrlist, RemovingTheNewestLetsTheNextWriteReuseItsSlot) {
  RingStrlist r(3);
  for (const char* s : {"a", "b", "c"}) r.WriteVal(s);
  EXPECT_TRUE(r.Remove("c"));
  r.WriteVal("d");
  EXPECT_EQ(r.Join(","), "a,b,d");
}

TEST(RingStrlist, ResetFreesSlotsAndKeepsWriteIdx) {
  RingStrlist r(3);
  r.WriteVal("a");
  r.Reset();
  EXPECT_EQ(r.Join(","), ",,");
  r.WriteVal("b");
  EXPECT_EQ(r.Join(","), ",,b");
  EXPECT_EQ(r.GetLastWriteIdx(), 1);
  r.MoveWriteIdx(7);
  EXPECT_EQ(r.GetLastWriteIdx(), 0);
  EXPECT_EQ(RingStrlist(0).SlotN(), 1);
}

}  // namespace
}  // namespace utils
