/*
 * Times publishing one 200-byte message to n matching subscribers. A single template drives both
 * hub types, one with the topic itself as pattern and one with a wildcard pattern.
 */
#include <benchmark/benchmark.h>

#include <string>

#include "corekit/subpub/subchannel.h"
#include "corekit/subpub/subscribe.h"

namespace {

// Every subscriber takes the message; per_delivery is the cost of one
// callback call, the publish's lookup spread over its subscribers.
template <class Hub>
void PubToSubscribers(benchmark::State& state, const std::string& pattern, const std::string& topic) {
  // Static, so that all threads of a run share one hub. Thread 0 creates it before the loop and
  // deletes it after; the library holds the threads together at the loop's start and end, so the
  // others use it only in between.
  static Hub* hub = nullptr;
  const int64_t n = state.range(0);
  if (state.thread_index() == 0) {
    hub = new Hub;
    for (int64_t i = 0; i < n; i++) {
      hub->Sub("s" + std::to_string(i), pattern,
               [](const std::string&, const std::string&, const corekit::Args& args) { return !args.empty(); });
    }
    hub->Pub(topic, 0, corekit::MakeArgs(0));  // the wildcard hub builds its channel here
  }
  const corekit::Args args = corekit::MakeArgs(0, corekit::Bytes(std::string(200, 'x')), "src");
  for (auto _ : state) benchmark::DoNotOptimize(hub->Pub(topic, 0, args));
  // Rate plus invert gives seconds per callback: 1,000,000 publishes to 10 subscribers in 2
  // seconds show as 200 ns.
  state.counters["per_delivery"] =
      benchmark::Counter(static_cast<double>(state.iterations() * n), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  if (state.thread_index() == 0) {
    delete hub;
    hub = nullptr;
  }
}

void BM_SubchannelPub(benchmark::State& state) { PubToSubscribers<subpub::Subchannel>(state, "DATA", "DATA"); }
BENCHMARK(BM_SubchannelPub)->Arg(1)->Arg(10)->Arg(1000);
BENCHMARK(BM_SubchannelPub)->Arg(1)->Threads(4);

void BM_SubscribePub(benchmark::State& state) {
  PubToSubscribers<subpub::Subscribe>(state, "dev/+/rtcm", "dev/2101/rtcm");
}
BENCHMARK(BM_SubscribePub)->Arg(1)->Arg(10)->Arg(1000);

}  // namespace
