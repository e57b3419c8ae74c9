#include "hux/goutils/gis/nmea.h"

#include <gtest/gtest.h>

#include "corekit/time_layout.h"

namespace gis {
namespace {

constexpr std::string_view kMunich = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47";

TEST(NMEA, ParseTable) {
  struct {
    const char* name;
    std::string text;
    int64_t result;
    bool ok;
  } rows[] = {
      {"munich", std::string(kMunich), 0, true},
      {"mostly empty fields", "$GPGGA,,,,,,0,,,,,,,,*66", 0, true},
      {"lower-case checksum", "$GNGGA,010918.00,3025.36715396,N,11427.95302424,E,1,12,0.9,0,M,0,M,1.0,0129*6c", 0,
       true},
      {"sample with its wrong checksum", std::string(kNMEA0183Sample), 0, false},
      {"blanks and line ends around", " \t" + std::string(kMunich) + "\r\n", 0, true},
      {"line end inside", "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M\r\n,46.9,M,,*47", 0, false},
      {"non-hex checksum", "$GPGGA,,,,,,0,,,,,,,,*6G", 0, false},
      {"14 fields", "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,*6B", -1, false},
      {"no dollar", "GPGGA,,,,,,0,,,,,,,,*66", -1, false},
      {"star not third from the end", "$GPGGA,,,,,,0,,,,,,,,*666", -1, false},
      {"no checksum", std::string(kMunich.substr(0, kMunich.size() - 3)), 0, false},
      {"star without its two characters", std::string(kMunich.substr(0, kMunich.size() - 1)), -1, false},
      {"too short", "$*66", -1, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    NMEA rec;
    EXPECT_EQ(rec.ParseText(row.text), row.result);
    EXPECT_EQ(rec.IsOK, row.ok);
  }
}

TEST(NMEA, FieldsKeepTheirTextsAndPositionComesOut) {
  NMEA rec;
  ASSERT_EQ(rec.ParseText(kMunich), 0);
  EXPECT_EQ(rec.Type, "GPGGA");
  EXPECT_EQ(rec.UTCStr, "123519");
  EXPECT_EQ(rec.B, "4807.038");
  EXPECT_EQ(rec.L, "01131.000");
  EXPECT_EQ(rec.HeightGeoidU, "M");
  EXPECT_EQ(rec.DGPSAge, "");
  EXPECT_EQ(rec.CRCCode, "47");
  EXPECT_EQ(rec.NMEAStr, kMunich);
  EXPECT_DOUBLE_EQ(rec.GetLat(), 48.1173);
  EXPECT_DOUBLE_EQ(rec.GetLng(), 11.516666667);
  EXPECT_DOUBLE_EQ(rec.GetHeight(), 545.4 + 46.9);
  auto [lng, lat, h] = rec.GetPosi();
  EXPECT_EQ(lng, rec.GetLng());
  EXPECT_EQ(lat, rec.GetLat());
  EXPECT_EQ(rec.GetPosiBLH(), (std::array<double, 3>{lat, lng, h}));
  EXPECT_EQ(rec.Encode(), kMunich);

  ASSERT_EQ(rec.ParseText(kMunich.substr(0, kMunich.size() - 3)), 0);
  EXPECT_EQ(rec.CRCCode, "") << "no checksum came";
  EXPECT_EQ(rec.SiteNo, "");
  EXPECT_EQ(rec.Encode(), kMunich) << "encoding writes one";
}

TEST(NMEA, ShortSentenceLeavesFieldsAlone) {
  NMEA rec;
  ASSERT_EQ(rec.ParseText(kMunich), 0);
  ASSERT_EQ(rec.ParseText("$GPGGA,1,2,3*00"), -1);
  EXPECT_EQ(rec.B, "4807.038");
  EXPECT_EQ(rec.NMEAStr, "$GPGGA,1,2,3*00");
  EXPECT_EQ(rec.CRCCode, "00");
}

TEST(NMEA, EmptyFieldsGiveZeroPosition) {
  NMEA rec;
  ASSERT_EQ(rec.ParseText("$GPGGA,,,,,,0,,,,,,,,*66"), 0);
  EXPECT_EQ(rec.GetPosi(), (std::array<double, 3>{0, 0, 0}));
}

TEST(NMEA, ExtraFieldsAreDropped) {
  NMEA rec;
  ASSERT_EQ(rec.ParseText("$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,,extra,more*28"), 0);
  EXPECT_TRUE(rec.IsOK);
  EXPECT_EQ(rec.Encode(), kMunich);
}

TEST(NMEA, EncodeWritesFreshUpperCaseChecksum) {
  NMEA rec;
  rec.InitNMEA0183();
  EXPECT_FALSE(rec.IsOK);
  EXPECT_EQ(rec.Encode(), std::string(kNMEA0183Sample.substr(0, kNMEA0183Sample.size() - 2)) + "6C");
  EXPECT_EQ(rec.EncodeBuf(), rec.Encode() + "\r\n");
  NMEA copy = rec.Clone();
  EXPECT_TRUE(copy.IsOK);
  EXPECT_EQ(copy.SiteNo, "0129");

  NMEA small;
  small.Type = "GPGGA";
  small.Quality = "0";
  small.SiteNo = "c";  // body XORs to 0x05
  EXPECT_EQ(small.Encode(), "$GPGGA,,,,,,0,,,,,,,,c*05");
  small.SiteNo = "f";  // and to 0
  EXPECT_EQ(small.Encode(), "$GPGGA,,,,,,0,,,,,,,,f*00");
}

TEST(NMEA, LongitudeIsWidenedToFiveDigitsBeforeThePoint) {
  struct {
    const char* in;
    const char* out;
  } rows[] = {{"930.5", "00930.5"},
              {"11427.95302424", "11427.95302424"},
              {"123", "000000123"},
              {"", ""},
              {"0930.5", "00930.5"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.in);
    NMEA rec;
    rec.L = row.in;
    rec.CheckLngLatDDMM();
    EXPECT_EQ(rec.L, row.out);
  }
}

TEST(NMEA, DirectionTurnsTheSignOnlyAsOneLetter) {
  struct {
    const char* dir;
    double lat;
  } rows[] = {{"S", -48.1173}, {"s", -48.1173}, {"N", 48.1173}, {"", 48.1173}, {"SS", 48.1173}, {"W", 48.1173}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.dir);
    NMEA rec;
    rec.B = "4807.038";
    rec.DirB = row.dir;
    EXPECT_DOUBLE_EQ(rec.GetLat(), row.lat);
  }
  NMEA rec;
  rec.L = "01131.000";
  rec.DirL = "w";
  EXPECT_DOUBLE_EQ(rec.GetLng(), -11.516666667);
  rec.L = "abc";
  EXPECT_EQ(rec.GetLng(), 0);
}

TEST(NMEA, DegreesToDegreeMinuteText) {
  struct {
    double deg;
    const char* text;
  } rows[] = {{5.5, "0530.00000000"},
              {30.42, "3025.20000000"},
              {114.5, "11430.00000000"},
              {0, "0000.00000000"},
              {30 + 9.999999999 / 60, "3010.00000000"},
              {30.99999999999, "3100.00000000"},
              {179.999999999999, "18000.00000000"},
              {9.999999999999, "1000.00000000"},
              {30 + 59.99999999 / 60, "3059.99999999"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(Deg2DDMM(row.deg), row.text);
  }
}

TEST(NMEA, SettersWriteDirectionAndText) {
  NMEA rec;
  rec.InitNMEA0183();
  rec.SetLat(-30.5);
  EXPECT_EQ(rec.B, "3030.00000000");
  EXPECT_EQ(rec.DirB, "S");
  EXPECT_DOUBLE_EQ(rec.GetLat(), -30.5);
  rec.SetLat(0);
  EXPECT_EQ(rec.DirB, "N");

  rec.SetLng(9.25);
  EXPECT_EQ(rec.L, "0915.00000000");
  EXPECT_NE(rec.Encode().find(",00915.00000000,E,"), std::string::npos);
  rec.SetLng(-114.5);
  EXPECT_EQ(rec.DirL, "W");
  EXPECT_DOUBLE_EQ(rec.GetLng(), -114.5);

  rec.HeightGeoidU = "X";
  rec.SetHeight(12.34567);
  EXPECT_EQ(rec.Height, "12.346");
  EXPECT_EQ(rec.HeightGeoid, "0");
  EXPECT_EQ(rec.HeightU, "M");
  EXPECT_EQ(rec.HeightGeoidU, "X");
}

TEST(NMEA, HeightAddsTheGeoidSeparation) {
  NMEA rec;
  rec.Height = "35.2";
  rec.HeightGeoid = "-10.1";
  EXPECT_DOUBLE_EQ(rec.GetHeight(), 25.1);
  rec.HeightGeoid = "";
  EXPECT_DOUBLE_EQ(rec.GetHeight(), 35.2);
  rec.Height = "x";
  EXPECT_EQ(rec.GetHeight(), 0);
}

TEST(NMEA, OffsetsMoveByFixedDegreesPerKilometre) {
  NMEA rec;
  rec.SetLat(30);
  rec.SetLng(114);
  rec.OffsetLat(1000);
  rec.OffsetLng(-2000);
  EXPECT_NEAR(rec.GetLat(), 30.009009009, 1e-9);
  EXPECT_NEAR(rec.GetLng(), 114 - 0.0207457036, 1e-9);

  // Below 0.1 mm the random move is 0: the text is written anew unshifted.
  rec.B = "3000.0";
  rec.OffsetLatRand(0.00001);
  EXPECT_EQ(rec.B, "3000.00000000");

  for (int i = 0; i < 20; ++i) {
    NMEA r;
    r.SetLat(10);
    r.Height = "5";
    r.HeightGeoid = "1";
    r.OffsetLatRand(3);
    r.OffsetHeightRand(2);
    EXPECT_GE(r.GetLat(), 10);
    EXPECT_LT(r.GetLat(), 10 + 0.003 * 0.009009009009009 + 1e-9);
    EXPECT_GE(r.GetHeight(), 6);
    EXPECT_LE(r.GetHeight(), 8);  // written to the millimetre: a draw of 1.9999 m reads 8.000
    EXPECT_EQ(r.HeightGeoid, "0");
  }
}

TEST(NMEA, TimeIsTodayInUtc) {
  NMEA rec;
  rec.SetTime(corekit::Time::Date(2024, 3, 9, 21, 4, 5, 0, corekit::Zone::Fixed("X", 3600)));
  EXPECT_EQ(rec.UTCStr, "200405");
  rec.UTCStr = "010918.25";
  auto [t, err] = rec.GetTime();
  ASSERT_FALSE(err) << err.Error();
  EXPECT_EQ(corekit::FormatTime(t, "hh:mi:ss"), "01:09:18");
  EXPECT_EQ(t.Nanosecond(), 250000000);
  EXPECT_TRUE(t.Location().IsUTC());

  rec.UTCStr = "25xx";
  EXPECT_TRUE(rec.GetTime().second);
  rec.UpdateUTCTime();
  EXPECT_EQ(rec.UTCStr.size(), 6u);
}

}  // namespace
}  // namespace gis
