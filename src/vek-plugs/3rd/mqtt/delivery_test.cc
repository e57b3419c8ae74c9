#include "vek-plugs/3rd/mqtt/delivery.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "corekit/bytes.h"
#include "corekit/clock.h"
#include "corekit/tasks/test_waits.h"
#include "hux/goutils/utils/logger_testing.h"
#include "platform/httpserver/heap_trim.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizer's own count of what is allocated (its header is not
// installed here): its allocator is not malloc's.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace mqtt {
namespace {

size_t heapInUse() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return __sanitizer_get_current_allocated_bytes();
#else
  return mallinfo2().uordblks;
#endif
}

// A subscriber that stalls until opened, as a consumer that stopped reading.
struct StalledHub {
  int64_t Pub(const std::string&, int64_t, const corekit::Args&) {
    std::unique_lock g(mu);
    cv.wait(g, [&] { return open; });
    delivered++;
    return 1;
  }
  void Open() {
    std::lock_guard g(mu);
    open = true;
    cv.notify_all();
  }
  std::mutex mu;
  std::condition_variable cv;
  bool open = false;
  std::atomic<int64_t> delivered{0};
};

bool pushTen(DeliveryLane& lane, const std::shared_ptr<StalledHub>& hub) {
  const std::string topic = "rtcm/station/0001";
  return lane.PushPub(hub, topic, corekit::MakeArgs(int64_t{0}, corekit::Bytes(std::string(10, 'x')), topic));
}

// Ten-byte messages hold thirty times their size around them: the bound
// must count that, or a stalled consumer takes the process's memory.
TEST(DeliveryLane, WhatAFullLaneHoldsStaysWithinItsBound) {
  constexpr size_t kBound = 4 << 20;
  auto hub = std::make_shared<StalledHub>();
  DeliveryLane lane("mqtt test", kBound);
  const size_t before = heapInUse();
  int64_t pushed = 0;
  while (pushTen(lane, hub)) pushed++;
  const size_t grown = heapInUse() - before;
  EXPECT_LE(grown, kBound) << pushed << " messages queued";
  // The count is honest, not a guess far above what is held.
  EXPECT_GE(grown, kBound / 2) << pushed << " messages queued";
  EXPECT_EQ(lane.Dropped(), 1);

  std::atomic<int> trims{0};
  auto old = httpserver::SetHeapTrimmer([&] { trims++; });
  hub->Open();
  EXPECT_TRUE(tasks::Eventually([&] { return hub->delivered.load() == pushed; }));
  // A drain this long hands the freed pages back.
  EXPECT_TRUE(tasks::Eventually([&] { return trims.load() > 0; }));
  httpserver::SetHeapTrimmer(old);
}

TEST(DeliveryLane, DropsAreLoggedOnceAMinuteWithTheOwnerAndTheCount) {
  corekit::ScopedTestClock clock;
  utils::testing::ScopedCaptureLogger log;
  auto hub = std::make_shared<StalledHub>();
  DeliveryLane lane("mqtt 127.0.0.1:1", 1);
  // One message is with the stalled subscriber, one waits; the rest drop.
  for (int i = 0; i < 1002; i++) pushTen(lane, hub);
  EXPECT_TRUE(tasks::Eventually([&] { return lane.Dropped() >= 1000; }));
  clock.Advance(corekit::Minute);
  pushTen(lane, hub);
  const int64_t dropped = lane.Dropped();
  EXPECT_EQ(log.logger->Lines(),
            (std::vector<std::string>{"mqtt|6|[mqtt 127.0.0.1:1]投递队列已满(1字节), 丢弃消息(次数:1)",
                                      "mqtt|6|[mqtt 127.0.0.1:1]投递队列已满(1字节), 丢弃消息(次数:" +
                                          std::to_string(dropped - 1) + ")"}));
  EXPECT_EQ(lane.DroppedText(), ", dropped:" + std::to_string(dropped));
  hub->Open();
  EXPECT_TRUE(tasks::Eventually([&] { return hub->delivered.load() == 1003 - dropped; }));
}

}  // namespace
}  // namespace mqtt
