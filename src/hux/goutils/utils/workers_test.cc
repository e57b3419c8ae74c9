/*
 * Checks the polling thread set through its thread count and the calls its work function receives.
 * Thread changes happen in the background and are awaited with Eventually; growth is driven by a
 * test clock, so five idle-free seconds need no real wait.
 */
#include "hux/goutils/utils/workers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "corekit/clock.h"
#include "corekit/files_testing.h"
#include "hux/goutils/utils/panic_handler.h"
#include "hux/goutils/utils/runtime_testing.h"

namespace utils {
namespace {

TEST(Workers, ConfigBoundsFollowEachOther) {
  auto w = NewWorkers();
  EXPECT_EQ(w->StatusString(), "worker:1|0|10");
  // The maximum of 2 pulls the minimum of 4 down with it.
  w->ConfigMin(4).ConfigMax(2);
  EXPECT_EQ(w->StatusString(), "worker:2|0|2");
  w->ConfigMin(12);
  EXPECT_EQ(w->StatusString(), "worker:12|0|12");
}

TEST(Workers, IdleSetKeepsTheMinimumAndSurplusThreadsLeave) {
  std::atomic<int64_t> calls{0}, lateCalls{0};
  std::atomic<bool> closed{false};
  auto w = NewWorkers();
  w->OnWork = [&] {
    calls++;
    // closed is set after Close has returned, so a count here would mean that a thread outlived
    // it.
    if (closed) lateCalls++;
    return false;
  };
  w->ConfigMin(3);
  w->CheckStart();
  ASSERT_TRUE(Eventually([&] { return w->WorkNum() == 3; }));
  EXPECT_TRUE(Eventually([&] { return calls >= 30; }));

  w->ConfigMin(1);
  EXPECT_TRUE(Eventually([&] { return w->WorkNum() == 1; }));
  // Idle cycles go on at the minimum without another thread leaving.
  const int64_t atMin = calls;
  EXPECT_TRUE(Eventually([&] { return calls >= atMin + 3; }));
  EXPECT_EQ(w->WorkNum(), 1);
  w->Close();
  closed = true;
  EXPECT_EQ(w->WorkNum(), 0);

  closed = false;
  EXPECT_EQ(lateCalls, 0) << "no call after Close returned";
  w->CheckStart();  // starts again after Close
  EXPECT_TRUE(Eventually([&] { return w->WorkNum() == 1; }));
  w->Close();
}

TEST(Workers, GrowsOnlyWhenNoThreadWasIdleForFiveSeconds) {
  corekit::ScopedTestClock clock;
  auto w = NewWorkers();
  w->ConfigMax(3);
  std::atomic<bool> busy{true};
  std::atomic<int64_t> busyCalls{0};
  w->OnWork = [&] {
    if (!busy) return false;
    busyCalls++;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
  };
  w->CheckStart();
  ASSERT_TRUE(Eventually([&] { return w->WorkNum() == 1; }));
  w->CheckGrow();
  w->CheckGrow();
  w->CheckGrow();
  // The third request is refused at the maximum. No wait is needed, because a thread is counted
  // before CheckGrow returns.
  EXPECT_EQ(w->WorkNum(), 3);

  busy = false;
  EXPECT_TRUE(Eventually([&] { return w->WorkNum() == 1; }));
  // The test clock has not moved since the last idle cycle, so its age is 0 s and growth is
  // refused.
  w->CheckGrow();
  EXPECT_EQ(w->WorkNum(), 1);
  busy = true;
  // Once a busy call has come back, no idle cycle is under way any more.
  int64_t seen = busyCalls;
  ASSERT_TRUE(Eventually([&] { return busyCalls > seen + 1; }));
  // 5.001 s is just past the limit, which must be exceeded and not merely reached.
  clock.Advance(5 * corekit::Second + corekit::Millisecond);
  w->CheckGrow();
  EXPECT_EQ(w->WorkNum(), 2);
  w->Close();
}

TEST(Workers, FailingWorkFunctionIsCaughtAndEndsOnlyItsThread) {
  corekit::TempDir tmp;
  std::string saved = DumpDirectory();
  SetDumpDirectory(tmp / "log/");
  auto w = NewWorkers();
  std::atomic<int> calls{0};
  w->OnWork = [&]() -> bool {
    if (calls++ == 0) throw std::runtime_error("work failed");
    return false;
  };
  testing::internal::CaptureStdout();
  w->CheckStart();
  // The only thread ends with its failure and is not replaced; the count stays at 0 until
  // CheckStart is called again.
  EXPECT_TRUE(Eventually([&] { return calls >= 1 && w->WorkNum() == 0; }));
  w->CheckStart();
  EXPECT_TRUE(Eventually([&] { return calls >= 2 && w->WorkNum() == 1; }));
  testing::internal::GetCapturedStdout();
  w->Close();
  SetDumpDirectory(saved);
}

}  // namespace
}  // namespace utils
