/*
 * Times reading the two clocks, formatting the current time as text and parsing a date, with one
 * call per iteration.
 */
#include <benchmark/benchmark.h>

#include "corekit/clock.h"
#include "corekit/time_text.h"

// The clocks are read on every log line and timer tick.
static void BM_Now(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(corekit::Now());
}
BENCHMARK(BM_Now);

static void BM_SteadyNow(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(corekit::SteadyNow());
}
// The run with eight threads shows whether simultaneous readers slow each other down.
BENCHMARK(BM_SteadyNow)->Threads(1)->Threads(8);

static void BM_NowString(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(corekit::NowString());
}
BENCHMARK(BM_NowString);

// The input is a bare eight-digit date, with no separators and no time of day.
static void BM_TryStrToTimeLateLayout(benchmark::State& state) {
  const corekit::Time def;
  for (auto _ : state) {
    benchmark::DoNotOptimize(corekit::TryStrToTime("20240305", corekit::Zone::Local(), def));
  }
}
BENCHMARK(BM_TryStrToTimeLateLayout);
