// Test and benchmark helper: the bytes of the real station capture in the
// test data (QUORIN_TESTDATA, else testdata/ of the working directory, then
// rtcm/station-a.rtcm3); empty when it cannot be read.
#pragma once

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace gnss::testing {

// 251 frames back to back, every CRC valid.
inline constexpr int kStationCaptureFrames = 251;

inline std::string ReadStationCapture() {
  const char* dir = std::getenv("QUORIN_TESTDATA");
  std::ifstream in(std::string(dir != nullptr ? dir : "testdata") + "/rtcm/station-a.rtcm3", std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace gnss::testing
