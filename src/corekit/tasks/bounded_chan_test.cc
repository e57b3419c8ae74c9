/*
 * Checks how pushes on a full queue give up, and what Close does to queued values and to threads
 * already waiting.
 */
#include "corekit/tasks/bounded_chan.h"

#include <gtest/gtest.h>

#include <thread>

#include "corekit/tasks/test_waits.h"

namespace tasks {
namespace {

TEST(BoundedChanTest, FullPushTimesOutAndCloseDrainsBeforeReportingClosed) {
  BoundedChan<int> ch(2);
  EXPECT_TRUE(ch.Push(1, 0));
  EXPECT_TRUE(ch.TryPush(2));
  EXPECT_FALSE(ch.Push(3, 5 * corekit::Millisecond));
  EXPECT_FALSE(ch.TryPush(3));
  ch.Close();
  // The queue is still full, so without the close this call would wait for room without end.
  EXPECT_FALSE(ch.PushWait(4));
  int v = 0;
  EXPECT_EQ(ch.PopWait(v), PopStatus::kOk);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(ch.Pop(v, 0), PopStatus::kOk);
  EXPECT_EQ(v, 2);
  EXPECT_EQ(ch.PopWait(v), PopStatus::kClosed);
}

TEST(BoundedChanTest, CloseWakesWaitersOnBothSides) {
  BoundedChan<int> empty(1), full(1);
  ASSERT_TRUE(full.TryPush(0));
  // Both start with the opposite of the expected result, so the checks pass only if the woken
  // calls have written theirs.
  PopStatus popped = PopStatus::kOk;
  bool pushed = true;
  {
    BlockingCall pop([&] {
      int v;
      popped = empty.PopWait(v);
    });
    BlockingCall push([&] { pushed = full.PushWait(1); });
    EXPECT_TRUE(pop.Blocked());
    EXPECT_TRUE(push.Blocked());
    empty.Close();
    full.Close();
  }
  EXPECT_EQ(popped, PopStatus::kClosed);
  EXPECT_FALSE(pushed);
  int v = 0;
  EXPECT_EQ(empty.Pop(v, 0), PopStatus::kClosed);
}

}  // namespace
}  // namespace tasks
