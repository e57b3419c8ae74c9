#include <benchmark/benchmark.h>

#include "corekit/format.h"

static void BM_SprintfMessage(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(corekit::Sprintf("插件%s加载失败:%v (%d)", "net.http", corekit::NewError("x"), 42));
  }
}
BENCHMARK(BM_SprintfMessage);
