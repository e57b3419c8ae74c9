#include "pkg/vekvrs/vrs_frames.h"

#include <gtest/gtest.h>

#include "corekit/clock.h"
#include "hux/goutils/utils/crc24q.h"
#include "pkg/vekvrs/vrs_testing.h"

namespace vekvrs {
namespace {

using namespace std::string_literals;

TEST(VrsRequestFrame, LengthAndCrcAroundTheBody) {
  const std::string body(40, 'x');
  const std::string f = MakeVrsRequestPack(body);
  ASSERT_EQ(f.size(), 47u);
  EXPECT_EQ(static_cast<uint8_t>(f[0]), 0xDA);
  EXPECT_EQ(f[1], 0x00);
  EXPECT_EQ(f[2], 0x28);
  EXPECT_EQ(f.substr(3, 40), body);
  EXPECT_EQ(f[43], 0x00);
  const uint32_t crc = utils::CRC24Q(f, 43);
  EXPECT_EQ(static_cast<uint8_t>(f[44]), (crc >> 16) & 0xFF);
  EXPECT_EQ(static_cast<uint8_t>(f[45]), (crc >> 8) & 0xFF);
  EXPECT_EQ(static_cast<uint8_t>(f[46]), crc & 0xFF);
}

TEST(VrsRequestFrame, BodyCarriesGpsTimeLongitudeFirstAndTheIdTwice) {
  // GPS week 2300, 345600.6 s of week: 18 s ahead of this UTC instant.
  const int64_t unix = 315964800 + 2300LL * 604800 + 345600 - 18;
  corekit::ScopedTestClock clock(corekit::Time::FromUnix(unix, 600000000));
  EXPECT_EQ(MakeVrsRequestBody(120001, 1, 30.5, 114.4, 25),
            "e120001,2300,345601,114.400000000,30.500000000,25.000,1,120001");
  EXPECT_EQ(MakeVrsRequestBody(7, 0, -1.25, 2.5, 0.0004), "e7,2300,345601,2.500000000,-1.250000000,0.000,0,7");
}

TEST(VrsResponseFrame, ReadsTheHeadAndTheRtcmBytes) {
  const auto p = UnPackAlgBufV1(testing::ResponseFrame(120001, 12345, "AB1", "\0\0\0\0"s, "C&D1", "RTCM"));
  ASSERT_TRUE(p);
  EXPECT_EQ(p->RequestVrsID, 120001u);
  EXPECT_EQ(p->RtcmBuf.view(), "RTCM");
  EXPECT_EQ(p->MainSiteID, "AB1\0"s);  // the padding stays
  EXPECT_EQ(p->SiteID_0, "");
  EXPECT_EQ(p->SiteID_1, "C&D1");
  EXPECT_EQ(p->SysN, 3);
  EXPECT_EQ(p->Flag, 9);
  EXPECT_EQ(p->String(), "AB1\0,,C&D1,12.35,G:10,R:8,E:7,C3:6,C2:5,J:2,F:9"s);
  EXPECT_EQ(p->UrlEncode(), "s1=AB1\0&s2=&s3=C&D1&d1=12.35&f=9&G=10&R=8&E=7&C3=6&C2=5&J=2"s);
}

TEST(VrsResponseFrame, RefusesWhatIsNoResponse) {
  const std::string least = testing::ResponseFrame(1, 0, "", "", "", "");
  ASSERT_EQ(least.size(), 39u);
  auto p = UnPackAlgBufV1(least);
  ASSERT_TRUE(p);
  EXPECT_TRUE(p->RtcmBuf.empty());

  std::string badLead = least, badType = least;
  badLead[0] = 0x00;
  badType[3] = 'g';
  for (const std::string& f : {least.substr(0, 36), least.substr(0, 37), least.substr(0, 38), badLead, badType,
                               std::string()}) {
    EXPECT_FALSE(UnPackAlgBufV1(f)) << f.size();
  }
}

}  // namespace
}  // namespace vekvrs
