#include "platform/netio/io_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <future>
#include <list>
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

// The thread that runs a handler posted to ctx.
std::thread::id RunsOn(boost::asio::io_context& ctx) {
  std::promise<std::thread::id> id;
  boost::asio::post(ctx, [&] { id.set_value(std::this_thread::get_id()); });
  auto f = id.get_future();
  EXPECT_EQ(f.wait_for(tasks::kEventually), std::future_status::ready);
  return f.get();
}

TEST(IoPool, ConnectionsFillAContextAtATimeAndEachContextHasOneThread) {
  std::list<ConnectionLease> held;
  auto take = [&] {
    held.push_back(TakeConnectionContext());
    return &held.back().Context();
  };
  boost::asio::io_context* first = take();
  ASSERT_GE(ThreadCount(), 2);
  for (int i = 1; i < kConnectionsPerContext; i++) ASSERT_EQ(take(), first);
  boost::asio::io_context* second = take();
  EXPECT_NE(second, first);
  EXPECT_NE(second, &Context());
  // A connection that leaves makes room in the first context again.
  held.erase(held.begin());
  EXPECT_EQ(take(), first);

  // Once every context is full, the one with the fewest takes the next.
  std::set<boost::asio::io_context*> seen{first, second};
  while (held.size() < static_cast<size_t>(ThreadCount() * kConnectionsPerContext)) seen.insert(take());
  EXPECT_EQ(seen.size(), static_cast<size_t>(ThreadCount()));
  held.erase(std::find_if(held.begin(), held.end(), [&](const ConnectionLease& l) { return &l.Context() == second; }));
  EXPECT_EQ(take(), second);
  EXPECT_EQ(take(), first);  // all full again: the first of the fewest

  std::set<std::thread::id> threads;
  for (auto* ctx : seen) {
    const std::thread::id t = RunsOn(*ctx);
    for (int k = 0; k < 5; k++) EXPECT_EQ(RunsOn(*ctx), t);
    threads.insert(t);
  }
  EXPECT_EQ(threads.size(), seen.size());
}

TEST(IoPool, AFailingHandlerDoesNotStopTheContext) {
  ConnectionLease lease = TakeConnectionContext();
  for (auto* ctx : {&Context(), &lease.Context()}) {
    boost::asio::post(*ctx, [] { throw std::runtime_error("handler failed on purpose"); });
    std::promise<void> ran;
    boost::asio::post(*ctx, [&] { ran.set_value(); });
    EXPECT_EQ(ran.get_future().wait_for(tasks::kEventually), std::future_status::ready);
    EXPECT_FALSE(ctx->stopped());
  }
}

}  // namespace
}  // namespace netio
