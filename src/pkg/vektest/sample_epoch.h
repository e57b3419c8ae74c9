// The benchmark's test data: one observation epoch of one reference
// station (station id 0, GPS time of week 98,269,000 ms) as six RTCM 3
// MSM4 frames, GPS, GLONASS, Galileo, two of BeiDou and QZSS, the last one
// closing the epoch. Made once, then only read; thread-safe.
#pragma once

#include <string>
#include <vector>

namespace vektest {

// The six frames, preamble to CRC, in stream order.
const std::vector<std::string>& SampleEpochFrames();

}  // namespace vektest
