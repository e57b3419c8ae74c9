// Messages through "sp.redis": one publisher node PUBLISHes (each call
// waits for the server's answer), 1 or 100 subscriber nodes of their own
// connections receive. Counters: delivered messages per second and the
// p99 of publish-to-delivery latency; beside them, in the same run on the
// same server with the same subscribers, redis-benchmark's PUBLISH from one
// client (its rate and the p99 of its command round trips).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "corekit/bytes.h"
#include "corekit/format.h"
#include "vek-plugs/sp/redis/redis_server_testing.h"
#include "vek-plugs/sp/redis/redis_sp_client.h"

namespace {

using Clock = std::chrono::steady_clock;

int64_t nowNs() { return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count(); }

// One subscriber node and the latencies of what it received, written by
// its receive thread only.
struct Subscriber {
  std::shared_ptr<redis::RedisSpClient> node;
  std::vector<int64_t> latencies;
  std::atomic<bool> warm{false};  // a warm-up message came: the subscription stands
  std::atomic<int64_t> got{0};    // measured messages
};

// redis-benchmark's PUBLISH with one client: (requests/s, p99 ms), or
// (0, 0) when it could not run.
std::pair<double, double> redisBenchmark(const std::string& addr, const std::string& channel, size_t size) {
  const std::string port = addr.substr(addr.rfind(':') + 1);
  std::string cmd = corekit::Sprintf("redis-benchmark -h 127.0.0.1 -p %s -c 1 -n 20000 --csv publish %s ", port, channel);
  cmd.append(size, 'x').append(" 2>/dev/null");
  FILE* f = ::popen(cmd.c_str(), "r");
  if (!f) return {0, 0};
  std::string out;
  char buf[4096];
  while (size_t n = std::fread(buf, 1, sizeof buf, f)) out.append(buf, n);
  ::pclose(f);
  // "test","rps","avg_latency_ms","min_latency_ms","p50_latency_ms","p95_latency_ms","p99_latency_ms",...
  auto line = out.substr(out.find('\n') + 1);
  std::vector<std::string> cols;
  for (size_t from = 0; from <= line.size();) {
    size_t comma = line.find(',', from);
    if (comma == std::string::npos) comma = line.size();
    std::string c = line.substr(from, comma - from);
    c.erase(std::remove(c.begin(), c.end(), '"'), c.end());
    cols.push_back(c);
    from = comma + 1;
  }
  if (cols.size() < 7) return {0, 0};
  return {std::atof(cols[1].c_str()), std::atof(cols[6].c_str())};
}

void BM_RedisSpPubSub(benchmark::State& state) {
  const int subs = static_cast<int>(state.range(0));
  const size_t size = static_cast<size_t>(state.range(1));
  redis::OwnRedisServer server;
  if (!server.Start()) return state.SkipWithError("redis-server did not start");
  const std::string channel = "bench/pubsub";

  std::vector<std::unique_ptr<Subscriber>> receivers;
  for (int i = 0; i < subs; i++) {
    auto s = std::make_unique<Subscriber>();
    s->node = std::make_shared<redis::RedisSpClient>("connstr=" + server.Addr() + "&connrand=" + std::to_string(i));
    s->node->CheckStart();
    Subscriber* raw = s.get();
    s->node->Sub("bench", channel, [raw](const std::string&, const std::string&, const corekit::Args& args) {
      const auto& b = std::any_cast<const corekit::Bytes&>(args[1]);
      int64_t sent = 0;
      std::memcpy(&sent, b.data(), sizeof sent);
      if (sent == 0) {
        raw->warm.store(true);
      } else {
        raw->latencies.push_back(nowNs() - sent);
        raw->got.fetch_add(1);
      }
      return true;
    });
    receivers.push_back(std::move(s));
  }
  redis::RedisSpClient pub("connstr=" + server.Addr() + "&connrand=pub");
  pub.CheckStart();
  std::string payload(size, 'x');
  auto allHave = [&](int64_t n) {
    for (const auto& r : receivers) {
      if (!r->warm.load() || r->got.load() < n) return false;
    }
    return true;
  };
  auto waitAll = [&](int64_t n) {
    const auto until = Clock::now() + std::chrono::seconds(60);
    while (!allHave(n) && Clock::now() < until) std::this_thread::sleep_for(std::chrono::microseconds(200));
    return allHave(n);
  };
  // Warm-up messages (time stamp 0) until every subscription stands.
  const auto until = Clock::now() + std::chrono::seconds(30);
  while (!allHave(0) && Clock::now() < until) {
    std::memset(payload.data(), 0, sizeof(int64_t));
    pub.Pub(channel, 0, corekit::MakeArgs(payload));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (!allHave(0)) return state.SkipWithError("subscriptions not ready");

  int64_t sent = 0;
  const auto start = Clock::now();
  for (auto _ : state) {
    const int64_t t = nowNs();
    std::memcpy(payload.data(), &t, sizeof t);
    if (pub.Pub(channel, 0, corekit::MakeArgs(payload)) != subs) state.SkipWithError("a PUBLISH missed subscribers");
    sent++;
  }
  if (!waitAll(sent)) state.SkipWithError("deliveries missing");
  const double secs = std::chrono::duration<double>(Clock::now() - start).count();

  std::vector<int64_t> all;
  for (const auto& r : receivers) all.insert(all.end(), r->latencies.begin(), r->latencies.end());
  std::sort(all.begin(), all.end());
  const double p99 = all.empty() ? 0 : static_cast<double>(all[all.size() * 99 / 100]) / 1e6;
  state.counters["msgs/s"] = static_cast<double>(all.size()) / secs;
  state.counters["p99_ms"] = p99;
  state.SetItemsProcessed(static_cast<int64_t>(all.size()));

  auto [rps, rp99] = redisBenchmark(server.Addr(), channel, size);
  state.counters["rb_publish/s"] = rps;
  state.counters["rb_p99_ms"] = rp99;

  pub.Close();
  for (auto& r : receivers) r->node->Close();
}

BENCHMARK(BM_RedisSpPubSub)
    ->Args({1, 100})
    ->Args({1, 4096})
    ->Args({100, 100})
    ->Args({100, 4096})
    ->Iterations(10000)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
