#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "hux/MyProj/PrjHttpWs/ws_dial.h"
#include "hux/MyProj/PrjHttpWs/ws_testing.h"

namespace {

using PrjHttpWs::WsStream;

// Counts the messages a stream receives, until it closes.
void CountMessages(std::shared_ptr<WsStream> s, std::shared_ptr<std::atomic<int64_t>> n) {
  s->AsyncReceive([s, n](int, std::string, const corekit::Error& err) {
    if (err) return;
    n->fetch_add(1);
    CountMessages(s, n);
  });
}

// Whether n reaches want within 10 s; looks often, for the timing.
bool ReachesWithin(const std::atomic<int64_t>& n, int64_t want) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (n.load() < want) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  return true;
}

// One publisher and 100 subscribers of one topic on a loopback service:
// each published frame is parsed once and relayed to every subscriber.
// Items are published frames; deliveries/s counts frames received.
void BM_WsRelayFanOut(benchmark::State& state) {
  constexpr int kSubscribers = 100;
  constexpr int kBatch = 100;
  PrjHttpWs::testing::ServiceServer server;
  auto received = std::make_shared<std::atomic<int64_t>>(0);
  std::vector<std::shared_ptr<WsStream>> subs;
  for (int i = 0; i < kSubscribers; i++) {
    auto [s, err] = PrjHttpWs::DialWs(server.URL(), "http://bench", nullptr);
    if (err) return state.SkipWithError(err.Error().c_str());
    PrjHttpWs::SendWsMessage(s, PrjHttpWs::kTextMessage, R"({"__topic":"/cmd","cmd":"subscribe","channels":"t"})");
    subs.push_back(s);
  }
  // Each subscriber's reply, then the relays.
  for (auto& s : subs) CountMessages(s, received);
  auto [pub, err] = PrjHttpWs::DialWs(server.URL(), "http://bench", nullptr);
  if (err) return state.SkipWithError(err.Error().c_str());
  if (!ReachesWithin(*received, kSubscribers)) {
    return state.SkipWithError("subscriptions not answered");
  }
  const std::string frame = R"({"__topic":"t","seq":12345,"msg":"a GNSS status line of moderate length"})";
  int64_t expected = kSubscribers;
  for (auto _ : state) {
    for (int i = 0; i < kBatch; i++) pub->Send(PrjHttpWs::kTextMessage, frame, nullptr);
    expected += int64_t{kBatch} * kSubscribers;
    if (!ReachesWithin(*received, expected)) {
      state.SkipWithError("relays missing");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
  state.counters["deliveries/s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * kBatch * kSubscribers), benchmark::Counter::kIsRate);
  pub->Close();
  for (auto& s : subs) s->Close();
}
BENCHMARK(BM_WsRelayFanOut)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
