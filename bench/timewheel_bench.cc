#include <benchmark/benchmark.h>

#include <thread>

#include "corekit/clock.h"
#include "hux/goutils/utils/time_wheel.h"

namespace {

using corekit::Millisecond;

// A running wheel whose ticks come only by hand, so nothing falls due on
// its own while a benchmark runs.
class RunningWheel {
 public:
  RunningWheel() : tw_(utils::NewTWEx(100 * Millisecond, 1024)) {
    tw_->ConfigManualTick();
    thread_ = std::thread([tw = tw_] { tw->Start(); });
    tw_->ManualTick();  // returns once the loop runs
  }
  ~RunningWheel() {
    tw_->Stop();
    tw_->WaitFor();
    thread_.join();
  }
  utils::TimeWheel& operator*() { return *tw_; }
  utils::TimeWheel* operator->() { return tw_.get(); }

 private:
  std::shared_ptr<utils::TimeWheel> tw_;
  std::thread thread_;
};

// Adding a one-shot task from another thread: the hand-over to the wheel
// thread and the insertion into its slot.
void BM_TimeWheelAdd(benchmark::State& state) {
  RunningWheel tw;
  corekit::Time base = corekit::Now().Add(corekit::Hour);
  int64_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(tw->AddTaskNextTime(i, [] {}, base.Add((i % 100000) * Millisecond)));
    i++;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TimeWheelAdd)->UseRealTime();

// Adding a task and removing it by handle, with range(0) other tasks in
// the wheel: removal walks every slot.
void BM_TimeWheelAddRemoveByHandle(benchmark::State& state) {
  RunningWheel tw;
  corekit::Time base = corekit::Now().Add(corekit::Hour);
  for (int64_t i = 0; i < state.range(0); i++) tw->AddTaskNextTime(i, [] {}, base.Add(i * Millisecond));
  for (auto _ : state) {
    uint32_t h = tw->AddTaskNextTime(int64_t{-1}, [] {}, base);
    benchmark::DoNotOptimize(tw->RemoveByHandle(h));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TimeWheelAddRemoveByHandle)->Arg(0)->Arg(1000)->Arg(10000)->UseRealTime();

// One tick that dispatches range(0) repeating tasks and re-arms each on the
// wheel thread: the insertion cost without a hand-over.
void BM_TimeWheelTickReArm(benchmark::State& state) {
  RunningWheel tw;
  tw->ConfigExecTaskFunc([](const utils::TWTaskRecPtr&) {});
  for (int64_t i = 0; i < state.range(0); i++) {
    tw->AddTaskAfterInterval(i, 0, 100 * Millisecond, [] { return true; });
  }
  for (auto _ : state) tw->ManualTick();
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TimeWheelTickReArm)->Arg(1000)->UseRealTime();

}  // namespace
