#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "corekit/conn_ref_storage.h"

namespace {

struct Conn : corekit::Object {};

// A key already shared by a user: the read-locked fast path, with the
// matching release that keeps the entry.
void BM_CheckGetRefShared(benchmark::State& state) {
  static corekit::ConnectObjectRefStorage store(
      [](const std::string&) { return std::any(corekit::ObjectPtr(std::make_shared<Conn>())); });
  const std::string key = "conntype=ntripclient&host=127.0.0.1&port=2101&mount=RTCM32&user=u";
  static corekit::ObjectInnerRefPtr held;
  if (state.thread_index() == 0) held = store.CheckGetRef(key);
  for (auto _ : state) {
    corekit::ObjectInnerRefPtr ref = store.CheckGetRef(key);
    benchmark::DoNotOptimize(ref.get());
    ref->ReleaseRef();
  }
  if (state.thread_index() == 0) held->ReleaseRef();
}
BENCHMARK(BM_CheckGetRefShared)->Threads(1)->Threads(4);

}  // namespace
