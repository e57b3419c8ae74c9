#include "platform/netio/io_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <future>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "corekit/tasks/test_waits.h"

namespace netio {
namespace {

TEST(IoPool, StartsOnFirstUseAndRunsPostedWorkOnSeveralThreads) {
  auto& ctx = Context();
  EXPECT_GE(ThreadCount(), 2);
  // Two handlers that wait for each other meet only on two threads at once.
  std::mutex mu;
  std::set<std::thread::id> ids;  // guarded by mu
  std::atomic<int> inside{0}, met{0}, left{2};
  std::promise<void> all;
  for (int i = 0; i < 2; i++) {
    boost::asio::post(ctx, [&] {
      inside++;
      if (tasks::Eventually([&] { return inside.load() == 2; })) met++;
      {
        std::lock_guard<std::mutex> lk(mu);
        ids.insert(std::this_thread::get_id());
      }
      if (--left == 0) all.set_value();
    });
  }
  ASSERT_EQ(all.get_future().wait_for(tasks::kEventually * 2), std::future_status::ready);
  EXPECT_EQ(met.load(), 2);
  EXPECT_EQ(ids.size(), 2u);
  EXPECT_EQ(ids.count(std::this_thread::get_id()), 0u);
}

TEST(IoPool, AFailingHandlerDoesNotStopTheContext) {
  auto& ctx = Context();
  boost::asio::post(ctx, [] { throw std::runtime_error("handler failed on purpose"); });
  std::promise<void> ran;
  boost::asio::post(ctx, [&] { ran.set_value(); });
  EXPECT_EQ(ran.get_future().wait_for(tasks::kEventually), std::future_status::ready);
  EXPECT_FALSE(ctx.stopped());
}

}  // namespace
}  // namespace netio
