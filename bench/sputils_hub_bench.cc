#include <benchmark/benchmark.h>

#include <string>

#include "vek-plugs/sp/sputils/subscribe.h"

namespace {

// Ten subscribers on one known topic: through the hub (table lookup under
// the read lock) and through a held channel handle (no lock).
void BM_SpSubscribePub(benchmark::State& state) {
  const bool viaHandle = state.range(0) != 0;
  sputils::Subscribe hub;
  for (int i = 0; i < 10; i++) {
    hub.Sub("s" + std::to_string(i), "dev/+/rtcm",
            [](const std::string&, const std::string&, const corekit::Args& args) { return !args.empty(); });
  }
  auto ch = hub.CheckGetPubChannelAddRef("dev/2101/rtcm");
  const corekit::Args args = corekit::MakeArgs(0, corekit::Bytes(std::string(200, 'x')), "src");
  for (auto _ : state) {
    benchmark::DoNotOptimize(viaHandle ? ch->Pub(0, args) : hub.Pub("dev/2101/rtcm", 0, args));
  }
  hub.CheckClosePubChannelDecRef(ch);
}
BENCHMARK(BM_SpSubscribePub)->ArgName("handle")->Arg(0)->Arg(1);

}  // namespace
