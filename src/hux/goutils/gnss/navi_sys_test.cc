/*
 * Checks system letters, message ranges, PRN texts and the RINEX number format, mostly with table
 * rows on both sides of each limit.
 */
#include "hux/goutils/gnss/navi_sys.h"

#include <gtest/gtest.h>

#include "hux/goutils/gnss/obs_sign.h"
#include "hux/goutils/gnss/rinex_text.h"

namespace gnss {
namespace {

TEST(NaviSys, LettersAndMessageRanges) {
  EXPECT_EQ(NaviSysLetter(0), "_");
  EXPECT_EQ(NaviSysLetter(5), "G");
  EXPECT_EQ(NaviSysLetter(7), "W");
  EXPECT_EQ(NaviSysLetter(200), "_");
  struct Row {
    int64_t msg;
    uint8_t sys;
  };
  // 1070 and 1078 enclose the GPS range; 1005 is an RTCM number outside all MSM ranges.
  for (const Row& r : {Row{1070, 0}, Row{1071, 5}, Row{1077, 5}, Row{1078, 0}, Row{1080, 0}, Row{1084, 2},
                       Row{1097, 3}, Row{1101, 6}, Row{1117, 4}, Row{1121, 1}, Row{1127, 1}, Row{1128, 0},
                       Row{1005, 0}}) {
    EXPECT_EQ(MsgIdNaviSys(r.msg), r.sys) << r.msg;
  }
}

TEST(NaviSys, PrnTexts) {
  struct Row {
    uint8_t prn, sys;
    const char* text;
  };
  // PRN 120 and 187 are the ends of the SBAS block within the GPS code, and 188 falls back to
  // "GNN".
  for (const Row& r : {Row{0, 5, "GNN"}, Row{1, 5, "G01"}, Row{32, 5, "G32"}, Row{120, 5, "S20"},
                       Row{187, 5, "S87"}, Row{188, 5, "GNN"}, Row{3, 6, "S03"}, Row{120, 6, "S120"},
                       Row{28, 2, "RNN"}, Row{27, 2, "R27"}, Row{67, 1, "C67"}, Row{68, 1, "CNN"},
                       Row{40, 3, "E40"}, Row{33, 4, "JNN"}, Row{1, 9, "NNN"}, Row{1, 0, "NNN"}}) {
    EXPECT_EQ(GetPrnStrCode(r.prn, r.sys), r.text) << int(r.prn) << "/" << int(r.sys);
  }
  GnssObsSign s;
  s.NaviSys = 1;
  s.SatId = 7;
  EXPECT_EQ(s.PrnId(), "C07");
}

// Zero stands for a missing value and prints as blanks. The last row needs 16 characters: the
// column grows rather than lose digits.
TEST(RinexText, FourteenCharactersAndNeverCut) {
  EXPECT_EQ(RinexFormatFloat(0), std::string(14, ' '));
  EXPECT_EQ(RinexFormatFloat(1.5), "        1.500 ");
  EXPECT_EQ(RinexFormatFloat(-2.25), "       -2.250 ");
  EXPECT_EQ(RinexFormatFloat(123456789.125), "123456789.125 ");
  EXPECT_EQ(RinexFormatFloat(12345678901.5), "12345678901.500 ");
}

}  // namespace
}  // namespace gnss
