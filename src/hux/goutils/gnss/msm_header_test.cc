/*
 * Puts MSM headers through their wire form, their mask operations and their time conversions. A
 * shared helper supplies a filled header with two satellites and two signals to the wire, clone
 * and text tests; the others build their own, so no state passes between tests. Bytes go from
 * Encode through a builder into Decode, which must restore the fields and refuse short or
 * oversized input. Where a mask is assigned directly instead of through a setter, its count needs
 * assigning too, because Encode takes the cell mask's width from the counts.
 */
#include "hux/goutils/gnss/msm_header.h"

#include <gtest/gtest.h>

#include <vector>

#include "hux/goutils/gnss/gnss_time.h"
#include "hux/goutils/gnss/navi_sys.h"
#include "hux/goutils/gnss/rtcm_bits.h"

namespace gnss {
namespace {

using Ids = std::vector<uint8_t>;

// EpochT has all 30 bits set, so a time field cut short on the wire would show. The cell mask goes
// in last because its bit positions depend on both other masks.
RtcmRawMsmHeader TwoByTwo() {
  RtcmRawMsmHeader h;
  h.MsgID = 1074;
  h.NaviSys = NaviSysGPS;
  h.StaID = 4095;
  h.EpochT = (1u << 30) - 1;
  h.EpochEndFlag = true;
  h.IODS = 7;
  h.Reserved = 0x55;
  h.ClkSteering = 3;
  h.ExternalClk = 2;
  h.SmoothingType = 1;
  h.SmoothingInterval = 5;
  h.SetSats(Ids{3, 5});
  h.SetSigsToMask(Ids{2, 15});
  h.CellMask = 0b1011;  // PRN 3: id 2 only; PRN 5: ids 2 and 15
  h.CellN = 3;
  return h;
}

TEST(MsmHeader, EncodeDecodeKeepsEveryWireField) {
  const RtcmRawMsmHeader h = TwoByTwo();
  utils::BytesBuilder b;
  // The header starts at byte 2, so the builder grows to 2 + 30 = 32 bytes.
  EXPECT_EQ(h.Encode(b, 2), 169 + 4);
  EXPECT_EQ(b.Len(), 32);
  const std::string_view bytes = b.Bytes().substr(2);
  EXPECT_EQ(GetBitU64(bytes, 54, 1), 0u);  // last message of the epoch
  EXPECT_EQ(GetBitU64(bytes, 73, 64), (uint64_t{1} << 61) | (uint64_t{1} << 59));
  EXPECT_EQ(GetBitU64(bytes, 169, 4), 0b1011u);

  RtcmRawMsmHeader d;
  d.EncodeType = 9;
  auto [bits, err] = d.Decode(bytes);
  ASSERT_FALSE(err) << err.Error();
  EXPECT_EQ(bits, 173);
  EXPECT_EQ(d.NaviSys, NaviSysGPS);
  EXPECT_EQ(d.MsgID, 1074);
  EXPECT_EQ(d.StaID, 4095);
  EXPECT_EQ(d.EpochT, h.EpochT);
  EXPECT_TRUE(d.EpochEndFlag);
  EXPECT_EQ(d.IODS, 7);
  EXPECT_EQ(d.Reserved, 0x55);
  EXPECT_EQ(d.ClkSteering, 3);
  EXPECT_EQ(d.ExternalClk, 2);
  EXPECT_EQ(d.SmoothingType, 1);
  EXPECT_EQ(d.SmoothingInterval, 5);
  EXPECT_EQ(d.SatN, 2);
  EXPECT_EQ(d.SigN, 2);
  EXPECT_EQ(d.CellN, 3);
  EXPECT_EQ(d.CellMask, 0b1011u);
  EXPECT_EQ(d.EncodeType, 9);  // not on the wire
  EXPECT_EQ(d.ExtractSats(), (Ids{3, 5}));
  EXPECT_EQ(d.ExtractSigs(), (Ids{2, 15}));

  // The wire bit is the inverse of EpochEndFlag. Decoding into the same d shows that the earlier
  // true is overwritten.
  b.SetBitU64(2, 54, 1, 1);
  ASSERT_FALSE(d.Decode(b.Bytes().substr(2)).second);
  EXPECT_FALSE(d.EpochEndFlag);
}

TEST(MsmHeader, DecodeRefusesShortAndOversizedHeaders) {
  RtcmRawMsmHeader h;
  h.MsgID = 1077;
  h.SetSats(Ids{1, 2, 3, 4});
  h.SetSigsToMask(Ids{2, 3, 4});
  utils::BytesBuilder b;
  h.Encode(b, 0);
  RtcmRawMsmHeader d;
  // 21 bytes are 168 bits, one short of the fixed part; 22 bytes are 176, still less than 169 + 4
  // x 3 = 181.
  EXPECT_EQ(d.Decode(b.Bytes().substr(0, 21)).second.Error(), "BUF小于169 bits");
  EXPECT_EQ(d.Decode(b.Bytes().substr(0, 22)).second.Error(), "BUF小于169 + 12 bits");
  EXPECT_EQ(d.SatN, 4);  // read before the failure

  // 9 satellites x 8 signals = 72 cells: the mask cannot exist.
  RtcmRawMsmHeader big;
  // Direct assignment leaves SatN and SigN at 0, so Encode stays within its limit, while Decode
  // counts the masks itself.
  big.MsgID = 1087;
  big.SatMask = 0x1FF;
  big.SignalMask = 0xFF;
  utils::BytesBuilder w;
  // Encode asks for 30 bytes, 240 bits, but this header claims 169 + 72 = 241. With 40 bytes the
  // cell count is what fails, not the length.
  w.CheckSize(0, 40);
  big.Encode(w, 0);
  EXPECT_EQ(d.Decode(w.Bytes()).second.Error(),
            "[1087] number of GNSS Cell Mask(DF396) greater than 64, nsat=9, nsig=8");
  // 8 x 8 is the limit and decodes.
  big.SatMask = 0xFF;
  big.SatN = 8;
  big.SigN = 8;
  big.Encode(w, 0);
  auto [bits, err] = d.Decode(w.Bytes());
  EXPECT_FALSE(err);
  EXPECT_EQ(bits, 169 + 64);
}

TEST(MsmHeader, MaskOperationsRecount) {
  RtcmRawMsmHeader h;
  // Ids 0 and 33 lie outside 1 to 32 and are ignored.
  h.SetSigsToMask(Ids{2, 9, 15, 0, 33});
  EXPECT_EQ(h.SigN, 3);
  h.DelSigsFromMaskEx(Ids{2, 3});
  EXPECT_EQ(h.ExtractSigs(), Ids{2});
  EXPECT_EQ(h.SigN, 1);
  h.SetSigMask(0xFFFFFFFF);
  h.DelSigFromMask(1);
  h.DelSigFromMask(40);
  h.DelSigsFromMask(Ids{32, 31});
  EXPECT_EQ(h.SigN, 29);

  h.SetSats(Ids{0, 1, 16, 17, 40, 64, 65});
  EXPECT_EQ(h.SatN, 5);
  // A last of 0 means 64, so 17, 40 and 64 go.
  h.DelSatsFromMaskEx(17, 0);
  EXPECT_EQ(h.ExtractSats(), (Ids{1, 16}));
  h.DelSatsFromMask(Ids{1});
  EXPECT_EQ(h.ExtractSats(), Ids{16});
  EXPECT_TRUE(h.HasValue(16, 30));
  EXPECT_FALSE(h.HasValue(16, 31));
  EXPECT_FALSE(h.HasValue(0, 30));
  EXPECT_FALSE(h.HasValue(17, 30));

  RtcmRawMsmHeader s;
  s.SetSats(Ids{4, 9, 30});
  EXPECT_EQ(s.StatSatOn(1, 0, 2), 9);
  EXPECT_EQ(s.StatSatOn(10, 20, 1), 0);
  EXPECT_EQ(s.StatSatOn(1, 0, 5), 30);
  EXPECT_EQ(s.StatSatOn(5, 3, 1), 9);  // last below first: to 64
  // First is raised to 1; PRNs 4 and 9 are fewer than three, so the last one present is returned.
  EXPECT_EQ(s.StatSatOn(0, 9, 3), 9);
}

TEST(MsmHeader, TimeOfWeekBySystem) {
  RtcmRawMsmHeader bds;
  bds.NaviSys = NaviSysBDS;
  bds.MsgID = 1124;
  bds.SetTOW(10000);
  // BeiDou time runs 14 s behind GPS: 10000 - 14000 = -4000, which wraps to the end of the week.
  EXPECT_EQ(bds.EpochT, WeekMs - 4000);
  EXPECT_EQ(bds.GetTOW(), 10000u);

  RtcmRawMsmHeader glo;
  glo.NaviSys = NaviSysGLO;
  glo.MsgID = 1084;
  glo.SetTOW(0);
  // GLONASS time is UTC plus 3 hours and GPS is 18 s ahead of UTC: 10800000 - 18000 = 10782000 ms.
  EXPECT_EQ(glo.ExtractGloTime(), (std::pair<uint32_t, uint32_t>{0, 10782000}));
  EXPECT_EQ(glo.GetTOW(), 0u);
  glo.SetTOW(WeekMs - 1);  // wraps into Sunday of the next GLONASS week
  EXPECT_EQ(glo.ExtractGloTime(), (std::pair<uint32_t, uint32_t>{0, 10782000 - 1}));
  EXPECT_EQ(glo.GetTOW(), WeekMs - 1);
  glo.EncodeGloTime(0, 0);
  EXPECT_EQ(glo.GetTOW(), 594018000u);
  glo.EncodeGloTime(3, 5000);
  EXPECT_EQ(glo.EpochT, 3u * (1u << 27) + 5000);

  RtcmRawMsmHeader gps;
  gps.NaviSys = NaviSysGPS;
  gps.MsgID = 1077;
  gps.SetTOW(123456);
  EXPECT_EQ(gps.EpochT, 123456u);
  EXPECT_EQ(gps.GetTOW(), 123456u);
  // The reference is a Monday, so its GPS week began on Sunday 7 January; 123456 ms later is
  // 00:02:03.456.
  const corekit::Time ref = corekit::Time::Date(2024, 1, 8, 0, 0, 0, 0, corekit::Zone::UTC());
  EXPECT_TRUE(gps.GetGPSTime(ref).Equal(
      corekit::Time::Date(2024, 1, 7, 0, 2, 3, 456000000, corekit::Zone::UTC())));
}

TEST(MsmHeader, GlonassTimeOfWeekNearAReference) {
  RtcmRawMsmHeader glo;
  glo.MsgID = 1087;
  // Taking 10782000 from 55782000 gives 45000000 ms of the GPS day. Day 4 adds 345600000, which
  // makes 390600000.
  const struct {
    uint32_t day, ms, ref, tow;
  } cases[] = {
      {0, 55782000, 390600000, 390600000},  // day 0 written on day 4
      {7, 55782000, 390599000, 390600000},  // 7: unknown
      {4, 55782000, 390600000, 390600000},  // the true day stays
      {3, 10782000, 604799000, 0},          // into the next GPS week
      {0, 10781000, 1000, 604799000},       // back into the last one
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.day << " " << c.ms << " near " << c.ref);
    glo.EncodeGloTime(c.day, c.ms);
    EXPECT_EQ(glo.GetTOWNear(c.ref), c.tow);
  }
  // Other systems keep their own time.
  RtcmRawMsmHeader gps;
  gps.MsgID = 1077;
  gps.EpochT = 5000;
  EXPECT_EQ(gps.GetTOWNear(390600000), 5000u);
}

TEST(MsmHeader, CloneKeepsSystemReservedAndEncodeType) {
  // These three values differ from those in TwoByTwo, so a copied field would be noticed.
  RtcmRawMsmHeader h;
  h.NaviSys = 1;
  h.Reserved = 3;
  h.EncodeType = 2;
  h.CloneFrom(TwoByTwo());
  EXPECT_EQ(h.NaviSys, 1);
  EXPECT_EQ(h.Reserved, 3);
  EXPECT_EQ(h.EncodeType, 2);
  EXPECT_EQ(h.MsgID, 1074);
  EXPECT_EQ(h.CellMask, 0b1011u);
}

TEST(MsmHeader, DiagnosticTexts) {
  const RtcmRawMsmHeader h = TwoByTwo();
  EXPECT_EQ(h.Details(),
            "msgid:1074, t:1073741823, Clock Steering/External Clock:3/2\r\n"
            "\tSmoothing Type(Interval):1/5\r\n"
            "sat:03 05 \r\nsig:1C 2S \r\n");
  // The grid has a row per PRN and a column per signal: 0b1011 splits into 10 for PRN 3 and 11 for
  // PRN 5.
  EXPECT_EQ(h.PrintMask(),
            "sat:03 05 \r\nsig:1C 2S \r\n"
            "cell:\n   1C\t2S\t\r\n"
            "03 1\t0\t\r\n"
            "05 1\t1\t\r\n");
}

}  // namespace
}  // namespace gnss
