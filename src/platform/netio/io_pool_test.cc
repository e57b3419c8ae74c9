#include "platform/netio/io_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <chrono>
#include <future>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

namespace netio {
namespace {

TEST(IoPool, StartsOnFirstUseAndRunsPostedWorkOnSeveralThreads) {
  auto& ctx = Context();
  EXPECT_GE(ThreadCount(), 2);
  std::mutex mu;
  std::set<std::thread::id> ids;
  std::atomic<int> left{64};
  std::promise<void> all;
  for (int i = 0; i < 64; i++) {
    boost::asio::post(ctx, [&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      {
        std::lock_guard<std::mutex> lk(mu);
        ids.insert(std::this_thread::get_id());
      }
      if (--left == 0) all.set_value();
    });
  }
  ASSERT_EQ(all.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_GT(ids.size(), 1u);
  EXPECT_EQ(ids.count(std::this_thread::get_id()), 0u);
}

TEST(IoPool, AFailingHandlerDoesNotStopTheContext) {
  auto& ctx = Context();
  boost::asio::post(ctx, [] { throw std::runtime_error("handler failed on purpose"); });
  std::promise<void> ran;
  boost::asio::post(ctx, [&] { ran.set_value(); });
  EXPECT_EQ(ran.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_FALSE(ctx.stopped());
}

}  // namespace
}  // namespace netio
