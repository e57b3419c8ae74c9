// The benchmark runs: a controller (execTest) that starts the workers and
// waits for them, the worker loop that replays the test buffer in 512-byte
// chunks, and the three processors whose units the workers count.
// execTest runs on the controller thread; each worker owns its processor.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "pkg/vektest/vek_test_data.h"

namespace vektest {

// Most workers one run starts.
inline constexpr int64_t MaxTestWorkers = 1024;
// Bytes of one read from the test buffer.
inline constexpr size_t TestChunkSize = 512;

// Hands one chunk to a worker's processor, which raises d.N per unit.
using ChunkFunc = std::function<void(std::string_view chunk)>;
// Makes the processor of one worker.
using ProcessorMaker = std::function<ChunkFunc(vekTestData& d)>;

// A worker: replays d.testBuf through its processor until d.N reaches
// d.argsRunN or the run is stopped, pausing by "sleep" of d.argsMap after
// each read.
void execWorker(vekTestData& d, const ProcessorMaker& make);

// A run: resets d, reads "worker" (default 1, at most MaxTestWorkers) and
// "n" (default 10000), fills the test buffer with the sample epoch, starts
// the workers and waits for them, records the end time, then calls done.
void execTest(vekTestData& d, const std::function<void()>& done, const ProcessorMaker& make);

// The processors: complete frames of the frame decoder (testRtcmDec),
// completed epochs of the epoch decoder (testEpochDec), chunks that a
// converter wrapper configured with the run's arguments turned into
// output (testConv).
ChunkFunc testRtcmDec(vekTestData& d);
ChunkFunc testEpochDec(vekTestData& d);
ChunkFunc testConv(vekTestData& d);

}  // namespace vektest
