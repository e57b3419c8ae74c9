/*
 * Runs a benchmark: execTest prepares the shared record, starts the workers and joins them, while
 * each worker builds its own processor and feeds it the same read-only buffer. The processors
 * report progress only by raising d.N, which all workers share and which ends the run.
 */
#include "pkg/vektest/test_runs.h"

#include <algorithm>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include "corekit/catch_panic.h"
#include "corekit/clock.h"
#include "corekit/duration.h"
#include "hux/goutils/gnss/rtcm3_raw_buf_decoder.h"
#include "hux/goutils/gnss/sv_epoch_rtcm_decoder.h"
#include "pkg/vektest/sample_epoch.h"
#include "vek-plugs/converter/converter_wrapper.h"

namespace vektest {

void execWorker(vekTestData& d, const ProcessorMaker& make) {
  const auto sleep = d.argsMap.find("sleep");
  // Without "sleep" the value is -1 and the worker never waits; 0 only yields the processor, and a
  // positive value waits in Pause, which Stop can cut short.
  const corekit::Duration pause =
      sleep == d.argsMap.end() ? -1 : corekit::ParseDurationEx(sleep->second, -1);
  ChunkFunc process = make(d);
  const std::string_view buf = d.testBuf;
  size_t pos = 0;
  while (!d.Stopped()) {
    // With 1262 bytes the reads are 512, 512, 238 and then 0; the empty one only moves pos back to
    // the start.
    const size_t n = std::min(TestChunkSize, buf.size() - pos);
    if (n > 0) process(buf.substr(pos, n));
    pos += n;
    // Tested after the chunk is processed, so every worker handles at least one chunk and N may
    // end above the target.
    if (d.N.load() >= d.argsRunN.load()) break;
    if (n == 0) pos = 0;  // end of data: the next read starts over
    if (pause > 0) {
      if (!d.Pause(pause)) break;
    } else if (pause == 0) {
      std::this_thread::yield();
    }
  }
}

void execTest(vekTestData& d, const std::function<void()>& done, const ProcessorMaker& make) {
  d.Reset();
  d.argsWorkerN = std::min(d.argsMap.IntByName("worker", 1), MaxTestWorkers);
  // Keeps the low 32 bits: 4294967297 becomes 1.
  d.argsRunN = static_cast<int32_t>(static_cast<uint32_t>(d.argsMap.IntByName("n", 10000)));
  for (const auto& f : SampleEpochFrames()) d.testBuf += f;
  d.SetStartT(corekit::Now());
  std::vector<std::thread> workers;
  for (int64_t i = 0; i < d.argsWorkerN.load(); i++) {
    // Counted before the thread exists, so its own decrement cannot come first.
    d.workerN++;
    try {
      workers.emplace_back([&d, &make] {
        corekit::DeferCatchPanic([&] { execWorker(d, make); });
        d.workerN--;
      });
    } catch (const std::system_error&) {
      d.workerN--;  // no more threads to be had: run with those started
      break;
    }
  }
  // The threads use d and make by reference, so neither may go away before this join.
  for (auto& w : workers) w.join();
  // Must precede done, which clears startedFlag in the plugin; from then on NormalInfo shows endT
  // instead of the current time.
  d.SetEndT(corekit::Now());
  done();
}

ChunkFunc testRtcmDec(vekTestData& d) {
  std::shared_ptr<gnss::Rtcm3RawBufDecoder> dec = gnss::NewRtcm32RawBufDecoder("");
  dec->OnRtcmBuf = [&d](std::string_view) { d.N++; };
  // The returned function owns the decoder, which therefore lives as long as its worker's
  // processor.
  return [dec](std::string_view chunk) { dec->InputBuf(chunk); };
}

ChunkFunc testEpochDec(vekTestData& d) {
  std::shared_ptr<gnss::GnssSVEpochRtcmDecoder> dec = gnss::NewGnssSVEpochRtcmDecoder();
  dec->OnRtcmBuf = [](uint16_t, std::string_view) { return true; };
  dec->OnEpochFunc = [&d](const std::shared_ptr<gnss::GnssSVEpoch>&, int) { d.N++; };
  return [dec](std::string_view chunk) { dec->InputBuf(chunk); };
}

ChunkFunc testConv(vekTestData& d) {
  std::shared_ptr<converter::ConverterWrapper> w = converter::NewConverterWrapper();
  w->UpdateConf(d.argsMap.URLEncode0());
  return [w, &d](std::string_view chunk) {
    if (!w->InputBuf(chunk).first.empty()) d.N++;
  };
}

}  // namespace vektest
