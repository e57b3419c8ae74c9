#include "hux/goutils/utils/block_counter.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "corekit/clock.h"
#include "corekit/format.h"
#include "hux/goutils/utils/runtime_testing.h"

namespace utils {
namespace {

TEST(BlockCounterTest, ThirdHolderWaitsUntilASlotComesBackAndHoldersListOldestFirst) {
  corekit::ScopedTestClock clock(corekit::Time::Date(2024, 5, 6, 7, 8, 9, 0, corekit::Zone::Local()));
  auto counter = NewBlockCounter(2);
  counter->ConfigID("db");
  auto first = counter->BeginUse2();
  clock.Advance(corekit::Second);
  auto second = counter->BeginUse2();
  second->SetDebugInfo("select 1");
  EXPECT_FALSE(counter->TryBeginUse());
  EXPECT_EQ(counter->UseCnt(), 2);

  std::string text = counter->String();
  EXPECT_EQ(text.rfind("max:2, block cnt:2\r\n", 0), 0u) << text;
  size_t a = text.find(corekit::Sprintf("id:%d, start block time:2024-05-06 07:08:09, debuginfo:, callstack:\r\n",
                                        first->id));
  size_t b = text.find(corekit::Sprintf(
      "id:%d, start block time:2024-05-06 07:08:10, debuginfo:select 1, callstack:\r\n", second->id));
  ASSERT_NE(a, std::string::npos) << text;
  ASSERT_NE(b, std::string::npos) << text;
  EXPECT_LT(a, b);
  EXPECT_GT(second->id, first->id);

  {
    BlockingCall third([&] { counter->BeginUse(); });
    EXPECT_TRUE(third.Blocked());
    first->EndUse();
    third.Join();
    EXPECT_TRUE(third.Returned());
  }
  EXPECT_EQ(counter->UseCnt(), 2);
  EXPECT_EQ(counter->String().find(corekit::Sprintf("id:%d,", first->id)), std::string::npos);
}

TEST(BlockCounterTest, GivingBackWithoutATakeNeitherWaitsNorFreesASlot) {
  auto counter = NewBlockCounter(1);
  counter->ConfigID("c");
  testing::internal::CaptureStderr();
  counter->EndUse();  // all slots free: refused at once
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "[BUG][c]EndUse: no slot in use (max:1)\r\n");
  EXPECT_EQ(counter->UseCnt(), 0);

  auto item = counter->BeginUse2();
  item->EndUse();
  testing::internal::CaptureStderr();
  item->EndUse();  // twice: the slot is not given back again
  err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.rfind("[BUG][c]BlockItem.EndUse:", 0), 0u) << err;
  EXPECT_TRUE(counter->TryBeginUse());
  EXPECT_FALSE(counter->TryBeginUse());
  counter->EndUse();
  EXPECT_EQ(counter->UseCnt(), 0);
}

TEST(BlockCounterTest, CounterWithoutSlotsIsRefused) {
  EXPECT_THROW(NewBlockCounter(0), std::invalid_argument);
}

}  // namespace
}  // namespace utils
