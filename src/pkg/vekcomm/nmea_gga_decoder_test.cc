/*
 * Feeds whole streams byte by byte and checks both the byte at which a sentence is reported and
 * the text taken there, since GetGGA is valid only until the next byte.
 */
#include "pkg/vekcomm/nmea_gga_decoder.h"

#include <gtest/gtest.h>

namespace vekcomm {
namespace {

// The results of feeding the text byte by byte, and the sentences taken at
// each 1.
std::pair<std::vector<int64_t>, std::vector<std::string>> Feed(GGADecoder& d, std::string_view text) {
  std::vector<int64_t> results;
  std::vector<std::string> got;
  for (char c : text) {
    results.push_back(d.InputByte(static_cast<uint8_t>(c)));
    if (results.back() == 1) got.push_back(d.GetGGA());
  }
  return {results, got};
}

TEST(NmeaGGADecoder, PassesOnlyGGASentencesWithoutCheckingThem) {
  NmeaGGADecoder d;
  const std::string gga = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*00";
  const std::string rmc = "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A";
  // The last sentence never ends and carries 140 extra characters, to draw the inner decoder's -1.
  auto [results, got] = Feed(d, rmc + "\r\n" + gga + "\r\n$GPGGA," + std::string(140, '1'));
  EXPECT_EQ(got, std::vector<std::string>{gga}) << "a wrong checksum passes; the caller checks";
  // The RMC sentence is complete at this byte, yet reported as 0.
  EXPECT_EQ(results[rmc.size() - 1], 0);
  // Skips rmc and its two line end bytes to reach gga's last checksum character.
  EXPECT_EQ(results[rmc.size() + 2 + gga.size() - 1], 1);
  EXPECT_EQ(std::count(results.begin(), results.end(), -1), 0) << "the inner -1 is passed on as 0";
}

TEST(NmeaGGADecoder, ASentenceWithoutChecksumEndsAtItsLineEnd) {
  NmeaGGADecoder d;
  const std::string gga = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,";
  auto [results, got] = Feed(d, gga + "\r\n");
  EXPECT_EQ(got, std::vector<std::string>{gga});
  EXPECT_EQ(results[gga.size()], 1) << "at the carriage return";
}

}  // namespace
}  // namespace vekcomm
