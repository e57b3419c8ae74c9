#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "corekit/files_testing.h"
#include "hux/goutils/utils/log_writer_file.h"
#include "hux/goutils/utils/logger_safe.h"

namespace {

class NullWriter : public utils::ILogWriter {
 public:
  void Close() override {}
  void LogWrite(const utils::LogRecordPtr&) override {}
};

// The cost on the logging thread: a formatted record built and queued
// (the writer thread drains into a writer that does nothing).
void BM_LogCall(benchmark::State& state) {
  static utils::SafeLogger* logger = [] {
    auto* l = new utils::SafeLogger(0);
    l->AddWriter(std::make_shared<NullWriter>());
    return l;
  }();
  int64_t i = 0;
  for (auto _ : state) logger->InfoTypef("plugs", "connection %d from %s closed", ++i, "127.0.0.1:5000");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LogCall)->Threads(1)->Threads(4)->UseRealTime();

// Records per second into per-type files: each iteration logs a batch over
// range(0) type strings and closes the logger, which writes all of it.
void BM_LogToFile(benchmark::State& state) {
  const int64_t types = state.range(0);
  constexpr int64_t kBatch = 100000;
  corekit::TempDir dir;
  int64_t bytes = 0;
  for (auto _ : state) {
    auto logger = utils::NewSafeLogger(0);
    auto file = utils::NewLoggerTypeFileWriter(dir / "log/app.log");
    file->ConfigFileCacheSize(64 * 1024);
    logger->AddWriter(file);
    for (int64_t i = 0; i < kBatch; i++) {
      logger->InfoTypef("plug" + std::to_string(i % types), "record %d of the benchmark batch", i);
    }
    logger->Close();
    state.PauseTiming();
    for (const auto& f : std::filesystem::directory_iterator(dir / "log")) {
      bytes += static_cast<int64_t>(f.file_size());
      std::filesystem::remove(f.path());
    }
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_LogToFile)->Arg(1)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
