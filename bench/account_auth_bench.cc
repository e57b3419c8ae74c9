// The account plugin against a real redis-server (QUORIN_TEST_REDIS): logins
// and pings through the caster front ends' texts from 16 threads at once.
// Counters: operations per second and the p50 and p99 latency of one call.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "hux/goutils/httpmux/serve_mux.h"
#include "pkg/authredis/auth_testing.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kThreads = 16;
constexpr int kAccounts = 1000;
constexpr int kOpsPerThread = 2000;

struct Fixture {
  std::string addr;
  std::string prefix = "quorin-bench:auth:" + std::to_string(getpid()) + ":";
  std::shared_ptr<redis::RedisClient> raw;
  std::shared_ptr<authredis::VrsAuthRedisPlg> plg;

  bool Open() {
    const char* a = std::getenv("QUORIN_TEST_REDIS");
    if (!a || !*a) return false;
    addr = a;
    raw = std::make_shared<redis::RedisClient>(redis::ClientOptions{addr, "", ""});
    for (int i = 0; i < kAccounts; i++) {
      if (authredis::testing::PutAccount(*raw, prefix, "u" + std::to_string(i), R"({"fpass":"pw","fstate":1})")) {
        return false;
      }
    }
    httpmux::CheckDefaultHttpServeMux();  // the plugin's routes
    plg = authredis::testing::MakeAuthPlg("bench-auth", addr, prefix, "/bench-auth");
    return plg != nullptr;
  }
  ~Fixture() {
    if (plg) plg->Close();
    if (!raw) return;
    auto [keys, err] = raw->Do({"KEYS", prefix + "*"});
    for (const auto& k : keys.elements) raw->Do({"DEL", k.str});
  }
};

// Runs op(thread, i) kOpsPerThread times on each thread; the seconds taken
// and every call's latency in milliseconds.
template <class Op>
double RunParallel(Op op, std::vector<double>& latencies) {
  std::vector<std::vector<double>> per(kThreads);
  std::vector<std::thread> threads;
  const auto start = Clock::now();
  for (int t = 0; t < kThreads; t++) {
    threads.emplace_back([&, t] {
      per[t].reserve(kOpsPerThread);
      for (int i = 0; i < kOpsPerThread; i++) {
        const auto t0 = Clock::now();
        op(t, i);
        per[t].push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
      }
    });
  }
  for (auto& th : threads) th.join();
  const double secs = std::chrono::duration<double>(Clock::now() - start).count();
  for (auto& v : per) latencies.insert(latencies.end(), v.begin(), v.end());
  return secs;
}

void Report(benchmark::State& state, double secs, std::vector<double>& lat, std::atomic<int>& failed) {
  std::sort(lat.begin(), lat.end());
  state.SetIterationTime(secs);
  state.counters["per_s"] = static_cast<double>(lat.size()) / secs;
  state.counters["p50_ms"] = lat[lat.size() / 2];
  state.counters["p99_ms"] = lat[lat.size() * 99 / 100];
  state.counters["failed"] = failed.load();
}

void BM_AccountLogin(benchmark::State& state) {
  Fixture f;
  if (!f.Open()) {
    state.SkipWithError("QUORIN_TEST_REDIS not set or not reachable");
    return;
  }
  std::atomic<int> failed{0};
  for (auto _ : state) {
    std::vector<double> lat;
    const double secs = RunParallel(
        [&](int t, int i) {
          const std::string n = std::to_string(t * kOpsPerThread + i);
          auto [reply, err] = f.plg->Login("sid=L" + n + "&user=u" + std::to_string((t * 7919 + i) % kAccounts) +
                                           "&pass=pw&reqservice=RTCM32&from=127.0.0.1:2101&useragent=NTRIP+bench");
          if (err) failed++;
        },
        lat);
    Report(state, secs, lat, failed);
  }
}

void BM_AccountPing(benchmark::State& state) {
  Fixture f;
  if (!f.Open()) {
    state.SkipWithError("QUORIN_TEST_REDIS not set or not reachable");
    return;
  }
  // One session per thread and account slot, pinged round robin.
  constexpr int kSessionsPerThread = 50;
  for (int t = 0; t < kThreads; t++) {
    for (int k = 0; k < kSessionsPerThread; k++) {
      const int s = t * kSessionsPerThread + k;
      f.plg->Login("sid=P" + std::to_string(s) + "&user=u" + std::to_string(s % kAccounts) + "&pass=pw");
    }
  }
  std::atomic<int> failed{0};
  for (auto _ : state) {
    std::vector<double> lat;
    const double secs = RunParallel(
        [&](int t, int i) {
          const int s = t * kSessionsPerThread + i % kSessionsPerThread;
          auto [_, err] = f.plg->Ping("sid=P" + std::to_string(s) + "&user=u" + std::to_string(s % kAccounts) +
                                      "&data=%24GPGGA%2C1&recvbytes=100&sendbytes=2000");
          if (err) failed++;
        },
        lat);
    Report(state, secs, lat, failed);
  }
}

BENCHMARK(BM_AccountLogin)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AccountPing)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
