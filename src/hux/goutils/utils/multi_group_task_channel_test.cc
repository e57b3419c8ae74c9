/*
 * Drives one key's channel directly, with no executor around it: the tests push and pop records,
 * take and give back claims, move a test clock, and then read the counters and message texts. The
 * fixture's channel holds two records and allows one claim, so small counts already reach both
 * limits. A separate table checks how keys turn into text.
 */
#include "hux/goutils/utils/multi_group_task_channel.h"

#include <gtest/gtest.h>

#include <atomic>

#include "corekit/clock.h"

namespace utils {
namespace {

std::string ErrText(const corekit::Error& err) { return err ? err.Error() : ""; }

class ChannelTest : public ::testing::Test {
 protected:
  ChannelTest() { ch.reset(std::string("k"), 1); }
  MultiGroupTaskRecPtr Rec() { return std::make_shared<MultiGroupTaskRec>(); }

  // Declared before ch so that it is destroyed after it, since the channel keeps a pointer to this
  // counter.
  std::atomic<int32_t> objs{0};
  multi_group_task_channel ch{2, &objs};
};

TEST_F(ChannelTest, FullQueueAndMarkedChannelRefusePushes) {
  EXPECT_EQ(objs.load(), 1);
  EXPECT_FALSE(ch.Push(Rec()));
  EXPECT_FALSE(ch.Push(Rec()));
  EXPECT_EQ(ErrText(ch.Push(Rec())), "队列[k]超过堆积数量[2]！");
  EXPECT_TRUE(ch.hasPushFail());
  ASSERT_NE(ch.Pop(), nullptr);
  EXPECT_FALSE(ch.Push(Rec()));  // a taken task no longer counts
  EXPECT_EQ(ch.push_cnt.load(), 3u);
  // Three pushes were accepted and one record taken, so 3 - 1 = 2 remain; the refused push shows
  // only in push-err-n.
  EXPECT_EQ(ch.String(), R"({"id":"k","current-work-n":0,"max-allow-work-n":1,"remain":2,"push-err-n":1})");
  while (ch.Pop()) {
  }
  ch.state = 1;
  EXPECT_EQ(ErrText(ch.Push(Rec())), "队列[k]被标记为不可用,请重新进行压入！");
  EXPECT_EQ(ch.push_err_n.load(), 2);
}

TEST_F(ChannelTest, ClaimsFollowTheLimitAndNeedQueuedTasks) {
  EXPECT_FALSE(ch.tryBeginWork());  // nothing queued
  ASSERT_FALSE(ch.Push(Rec()));
  EXPECT_TRUE(ch.tryBeginWork());
  EXPECT_FALSE(ch.tryBeginWork());
  EXPECT_FALSE(ch.claimFree());
  ch.endWork();
  ch.work_max_cnt = 0;  // no limit
  // A claim takes no record, so the single queued task is enough for both claims.
  EXPECT_TRUE(ch.tryBeginWork());
  EXPECT_TRUE(ch.tryBeginWork());
  EXPECT_TRUE(ch.claimFree());
}

TEST_F(ChannelTest, TaskQueuedAfterTheLastTakeIsClaimedAgainWhenTheClaimIsGivenBack) {
  ASSERT_FALSE(ch.Push(Rec()));
  ASSERT_TRUE(ch.tryBeginWork());
  ASSERT_NE(ch.Pop(), nullptr);
  ASSERT_EQ(ch.Pop(), nullptr);  // the run's last look finds nothing
  ASSERT_FALSE(ch.Push(Rec()));  // a post that sees the claim held
  EXPECT_FALSE(ch.claimFree());
  EXPECT_TRUE(ch.endWorkAndRecheck());
  EXPECT_EQ(ch.task_current_work_cnt.load(), 1);
  ASSERT_NE(ch.Pop(), nullptr);
  // The queue is empty this time, so the claim is given back for good and the count falls from 1
  // to 0.
  EXPECT_FALSE(ch.endWorkAndRecheck());
  EXPECT_EQ(ch.task_current_work_cnt.load(), 0);
}

TEST_F(ChannelTest, ClaimGivenBackTwiceIsReported) {
  testing::internal::CaptureStderr();
  ch.endWork();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[BUG][k]endWork cnt err:-1, (-1)\r\n");
}

TEST_F(ChannelTest, OnlyAKeyIdleForLongerThanTheTimeoutIsMarked) {
  corekit::ScopedTestClock clock;
  // The fixture's own reset ran before the test clock existed, so it is repeated under that clock.
  ch.reset(std::string("k"), 1);
  clock.Advance(121 * corekit::Second);
  ASSERT_FALSE(ch.Push(Rec()));
  EXPECT_FALSE(ch.tryMarkCleanup(120));  // a task waits
  ch.Pop();
  ASSERT_FALSE(ch.Push(Rec()));
  ASSERT_TRUE(ch.tryBeginWork());
  ch.Pop();
  EXPECT_FALSE(ch.tryMarkCleanup(120));  // claimed
  ch.endWork();                          // the run's end is the last activity
  EXPECT_FALSE(ch.tryMarkCleanup(120));
  clock.Advance(120 * corekit::Second);
  // Exactly 120 seconds is not yet longer than the timeout; 121 is.
  EXPECT_FALSE(ch.tryMarkCleanup(120));
  clock.Advance(corekit::Second);
  EXPECT_TRUE(ch.tryMarkCleanup(120));
  EXPECT_EQ(ch.state.load(), 1);
  EXPECT_FALSE(ch.tryMarkCleanup(120));
}

TEST(GroupKeyTextTest, KeysAsText) {
  struct Case {
    std::any key;
    std::string want;
  } cases[] = {
      {std::any(), "NIL"},
      {int64_t{-5}, "-5"},
      {uint64_t{7}, "7"},
      {1.5, "1.5"},
      {std::string("abc"), "abc"},
      {std::string(100, 'x'), std::string(64, 'x')},
      {true, "bool:true"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(GroupKeyText(c.key), c.want);
  }
}

}  // namespace
}  // namespace utils
