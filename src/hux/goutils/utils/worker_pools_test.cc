// The keyed executors whose workers grow under a burst: back to their
// floor once the burst is over, also while a steady trickle of small tasks
// goes on, with every task run and each key's order kept.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "corekit/grouptask/group_task.h"
#include "hux/goutils/utils/multi_group_task.h"
#include "hux/goutils/utils/runtime_testing.h"

namespace utils {
namespace {

using corekit::Millisecond;
using tasks::Gate;

constexpr int32_t kMin = 2;
constexpr int32_t kMax = 24;

// One executor under test, seen through what every row offers.
struct Pool {
  std::function<corekit::Error(std::string key, std::function<void()> fn)> post;
  std::function<std::string()> status;
  std::function<void()> stop;
  // Its workers, read from the pool part of its status.
  int32_t Workers() const {
    static const std::regex re(R"(busy/n/min/max:\d+/(\d+)/)");
    std::smatch m;
    const std::string text = status();
    return std::regex_search(text, m, re) ? std::stoi(m[1]) : -1;
  }
};

struct Row {
  const char* name;
  std::function<Pool(corekit::Duration idle)> make;
};

Pool GroupTaskPool(corekit::Duration idle) {
  auto g = grouptask::NewGroupTask();
  g->ConfigMinWork(kMin);
  g->ConfigMaxWork(kMax);
  g->ConfigWorkIdle(idle);
  g->Start();
  return {[g](std::string key, std::function<void()> fn) { return g->PostTaskFunc(std::move(key), std::move(fn)); },
          [g] { return g->StatusString(); }, [g] { g->Close(); }};
}

Pool MultiGroupTaskPool(corekit::Duration idle) {
  auto m = NewMultiGroupTask();
  m->ConfigWorkType(2);
  m->ConfigMinWork(kMin).ConfigMaxWork(kMax).ConfigWorkIdle(idle);
  m->Start();
  return {[m](std::string key, std::function<void()> fn) { return m->PostTaskFunc(std::move(key), std::move(fn)); },
          [m] { return m->StatusString(); }, [m] { m->Stop(); }};
}

class WorkerPools : public ::testing::TestWithParam<Row> {};

TEST_P(WorkerPools, GrowUnderABurstAndComeBackToTheirFloorUnderATrickle) {
  Pool pool = GetParam().make(200 * Millisecond);
  // The core a pool starts with.
  constexpr int32_t floor = kMin + 1;

  // Each task notes its key's sequence number: the notes show what ran
  // and in which order.
  std::mutex mu;
  std::map<std::string, std::vector<int>> ran;  // guarded by mu
  std::map<std::string, int> posted;             // poster thread only
  const auto post = [&](const std::string& key, std::function<void()> before = {}) {
    const int seq = posted[key]++;
    return pool.post(key, [&, key, seq, before] {
      if (before) before();
      std::lock_guard l(mu);
      ran[key].push_back(seq);
    });
  };

  // A burst of keys whose first tasks hold their workers.
  Gate gate;
  std::atomic<int> holding{0};
  constexpr int kBurst = 16;
  for (int i = 0; i < kBurst; i++) {
    ASSERT_FALSE(post("burst" + std::to_string(i), [&] {
      holding++;
      gate.Pass();
    }));
    ASSERT_FALSE(post("burst" + std::to_string(i)));
    ASSERT_TRUE(Eventually([&] { return holding.load() == i + 1; })) << pool.status();
  }
  EXPECT_GE(pool.Workers(), kBurst) << pool.status();
  gate.Open();

  // A trickle over a few keys, at a pace that wakes some worker far more
  // often than once a second.
  constexpr int kTrickleKeys = 8;
  bool shrunk = false;
  const auto deadline = std::chrono::steady_clock::now() + tasks::kEventually;
  for (int n = 0; !shrunk && std::chrono::steady_clock::now() < deadline; n++) {
    ASSERT_FALSE(post("trickle" + std::to_string(n % kTrickleKeys)));
    std::this_thread::sleep_for(std::chrono::milliseconds(1));  // the pace, not a wait for an event
    shrunk = pool.Workers() <= floor;
  }
  EXPECT_TRUE(shrunk) << "workers stay above the floor of " << floor << ": " << pool.status();

  // Nothing lost, each key in its order.
  ASSERT_TRUE(Eventually([&] {
    std::lock_guard l(mu);
    size_t done = 0, want = 0;
    for (const auto& [key, n] : posted) want += static_cast<size_t>(n);
    for (const auto& [key, seqs] : ran) done += seqs.size();
    return done == want;
  }));
  {
    std::lock_guard l(mu);
    for (const auto& [key, n] : posted) {
      std::vector<int> inOrder(static_cast<size_t>(n));
      for (int i = 0; i < n; i++) inOrder[static_cast<size_t>(i)] = i;
      EXPECT_EQ(ran[key], inOrder) << key;
    }
  }
  pool.stop();
}

INSTANTIATE_TEST_SUITE_P(Executors, WorkerPools,
                         ::testing::Values(Row{"GroupTask", GroupTaskPool}, Row{"MultiGroupTaskType2", MultiGroupTaskPool}),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace utils
