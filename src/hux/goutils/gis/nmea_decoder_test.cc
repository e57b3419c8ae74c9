#include "hux/goutils/gis/nmea_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace gis {
namespace {

constexpr std::string_view kGGA = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47";
constexpr std::string_view kRMC = "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A";
constexpr std::string_view kGSA = "$GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1*39";

// The sentences the decoder delivers for a stream fed in the given pieces.
std::vector<std::string> Delivered(const std::vector<std::string_view>& pieces) {
  NmeaDecoder d;
  std::vector<std::string> got;
  d.OnNmea = [&got](NmeaDecoder&, const std::string& s) { got.push_back(s); };
  int64_t counted = 0;
  for (std::string_view p : pieces) counted += d.InputBuf(p);
  EXPECT_EQ(counted, static_cast<int64_t>(got.size()));
  return got;
}

TEST(NmeaDecoder, StreamWithGarbageGivesTheSameSentencesHoweverItIsSplit) {
  const std::string stream = "junk \x01\xfe\r\n" + std::string(kGGA) + "\r\n\xd3\x00\x13>\xd0" + std::string(kRMC) +
                             "\n$GPTXT no star here\r\n" + std::string(kGSA) + "\r\n$$" + std::string(kGGA).substr(1);
  const std::vector<std::string> want = {std::string(kGGA), std::string(kRMC), std::string(kGSA), std::string(kGGA)};
  EXPECT_EQ(Delivered({stream}), want);
  for (size_t cut = 0; cut <= stream.size(); ++cut) {
    SCOPED_TRACE(cut);
    std::string_view s = stream;
    ASSERT_EQ(Delivered({s.substr(0, cut), s.substr(cut)}), want);
  }
  std::vector<std::string_view> bytes;
  for (size_t i = 0; i < stream.size(); ++i) bytes.push_back(std::string_view(stream).substr(i, 1));
  EXPECT_EQ(Delivered(bytes), want);
}

TEST(NmeaDecoder, CompletesAtTheSecondChecksumCharacter) {
  NmeaDecoder d;
  const std::string in = std::string(kGGA) + "\r\n";
  for (size_t i = 0; i < in.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(d.InputByte(static_cast<uint8_t>(in[i])), i == kGGA.size() - 1 ? 1 : 0);
    if (i == kGGA.size() - 1) {
      EXPECT_EQ(d.GetNMEAText(), kGGA);
      EXPECT_TRUE(d.CheckIsGGA());
      EXPECT_TRUE(d.CheckValid());
    }
  }
  EXPECT_EQ(d.LastNmeaText, kGGA) << "kept while the buffer is reused";
  EXPECT_NE(d.GetNMEAText(), kGGA);
}

TEST(NmeaDecoder, EdgeCases) {
  const std::string longNoStar = "$GPGGA," + std::string(200, '1');
  struct {
    const char* name;
    std::string in;
    std::vector<std::string> want;
  } rows[] = {
      {"double dollar starts at the second", "$$GPGGA,1,2,3*12", {"$GPGGA,1,2,3*12"}},
      {"dollar among the first eight restarts", "$GPGG$A,1,2,3*12", {"$A,1,2,3*12"}},
      {"dollar later is content", "$GPGGA,1$2,3*12", {"$GPGGA,1$2,3*12"}},
      {"blank drops the sentence", "$GPGGA,1 2,3*12", {}},
      {"star before position eight", "$GPZ*12", {}},
      {"star as the 128th byte", "$" + std::string(126, 'A') + "*12", {"$" + std::string(126, 'A') + "*12"}},
      {"star as the 129th byte", "$" + std::string(127, 'A') + "*12", {}},
      {"no star", longNoStar, {}},
      {"checksum characters are not checked", "$GPGGA,1,2,3*,,", {"$GPGGA,1,2,3*,,"}},
      {"no checksum ends at the line end", "$GPGGA,1,2,3\r\n$GPGGA,4,5,6\n", {"$GPGGA,1,2,3", "$GPGGA,4,5,6"}},
      {"line end among the first eight bytes", "$GPGGA\r\n", {}},
      {"line end after a star", "$GPGGA,1,2,3*1\r\n", {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Delivered({row.in}), row.want);
  }
}

TEST(NmeaDecoder, OverlongSentenceEndsWithMinusOneAtByte129) {
  NmeaDecoder d;
  const std::string in = "$" + std::string(200, 'A');
  for (size_t i = 0; i < 129; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(d.InputByte(static_cast<uint8_t>(in[i])), i == 128 ? -1 : 0);
  }
  EXPECT_EQ(d.InputByte('A'), 0);
}

TEST(NmeaDecoder, ChecksAndRepairsTheBuffer) {
  NmeaDecoder d;
  EXPECT_FALSE(d.CheckValid());
  d.InputText("$GPRMC,1,2,3*00");
  EXPECT_FALSE(d.CheckIsGGA());
  EXPECT_FALSE(d.CheckValid());
  d.InputText("$GPRMC,1,2,3*57");
  EXPECT_TRUE(d.CheckValid());
  d.InputText("$GNRMC,GGA,*47");
  EXPECT_TRUE(d.CheckIsGGA()) << "GGA anywhere counts";

  d.Reset();
  EXPECT_EQ(d.CacheBuf(), "");
  d.InputText("$$$G");
  EXPECT_EQ(d.CacheBuf(), "$G") << "a dollar among the first bytes restarts";
  d.Repair();
  EXPECT_EQ(d.CacheBuf(), "$G");
}

}  // namespace
}  // namespace gis
