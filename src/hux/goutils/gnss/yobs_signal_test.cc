/*
 * Checks the code and band type tables with rows of system, id and expected result, then the
 * caching and resetting of a signal record. The rows use plain numbers for the systems, with 1 for
 * BeiDou and 5 for GPS.
 */
#include "hux/goutils/gnss/yobs_signal.h"

#include <gtest/gtest.h>

#include <string>

namespace gnss {
namespace {

TEST(YObsSignalTables, CodesBySystemAndId) {
  struct Row {
    uint8_t sys, sig;
    std::string code;
  };
  // The rows cover range ends, gaps and fallbacks: BeiDou 29 has no entry, system 6 reads the GPS
  // codes, and system 7 gives "00" for id 0 but "NN" for id 1.
  const Row rows[] = {
      {1, 2, "2I"},  {1, 21, "7P"}, {1, 22, "7Z"}, {1, 23, "5D"}, {1, 25, "5X"}, {1, 29, ""},
      {1, 32, "1X"}, {2, 2, "1C"},  {2, 5, ""},    {2, 9, "2P"},  {3, 14, "7I"}, {3, 20, "8X"},
      {4, 9, "6S"},  {4, 32, "1X"}, {5, 1, ""},    {5, 4, "1W"},  {5, 24, "5X"}, {6, 15, "2S"},
      {6, 30, "1S"}, {5, 0, "00"},  {7, 0, "00"},  {7, 1, "NN"},  {0, 2, "NN"},
  };
  for (const Row& r : rows) {
    // to_string turns the uint8_t values into numbers; streamed directly they would print as
    // characters.
    SCOPED_TRACE(std::to_string(r.sys) + "/" + std::to_string(r.sig));
    EXPECT_EQ(YObsSigID2Code(r.sys, r.sig), r.code);
  }
}

TEST(YObsSignalTables, BandTypes) {
  struct Row {
    uint8_t sys, sig, type;
  };
  // Ids just outside a range are included, such as GPS 25 and GLONASS 4, to pin where each band
  // ends.
  const Row rows[] = {
      {1, 4, 1},  {1, 8, 3},  {1, 16, 2}, {1, 23, 5}, {1, 25, 5}, {1, 20, 6}, {1, 22, 6}, {1, 26, 8},
      {1, 30, 4}, {1, 17, 0}, {5, 2, 1},  {5, 31, 1}, {5, 9, 2},  {5, 15, 2}, {5, 22, 5}, {5, 25, 0},
      {2, 3, 1},  {2, 8, 2},  {2, 4, 0},  {3, 2, 1},  {3, 5, 1},  {3, 3, 0},  {3, 22, 51}, {3, 24, 51},
      {3, 23, 0}, {3, 14, 52}, {3, 16, 52}, {3, 15, 0}, {4, 2, 0}, {6, 2, 0}, {7, 2, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.sys) + "/" + std::to_string(r.sig));
    EXPECT_EQ(YObsSigId2SigType(r.sys, r.sig), r.type);
    // The record's method has to agree with the free function for the same system and id.
    YObsSignal s;
    s.NaviSys = r.sys;
    s.SigId = r.sig;
    EXPECT_EQ(s.GetSignType(), r.type);
  }
}

TEST(YObsSignal, CodeIsCachedOnlyWhenKnown) {
  YObsSignal s;
  s.NaviSys = 7;
  s.SigId = 2;
  EXPECT_EQ(s.GetSignalCode(), "");
  EXPECT_EQ(s.SigCode, "");
  s.NaviSys = 5;  // not cached above, so computed again
  EXPECT_EQ(s.GetSignalCode(), "1C");
  s.NaviSys = 1;
  // System 1 would give "2I" for id 2; "1C" shows that the cache wins over a changed system.
  EXPECT_EQ(s.GetSignalCode(), "1C");  // cached
  EXPECT_EQ(s.GetPrnCode(), "CNN");  // PRN 0
}

TEST(YObsSignal, ResetKeepsSystemLockTimeAndHalfCycle) {
  // Values go by position: system, PRN, id, code, pseudorange, phase, Doppler, CNR, lock time,
  // LLI, half-cycle flag. Reordering the struct's fields would break this line.
  YObsSignal s{5, 7, 2, "1C", 2.0e7, 1.0e8, -300, 44, 9000, 1, 1};
  EXPECT_TRUE(s.IsValid());
  EXPECT_EQ(s.GetPrnCode(), "G07");
  s.Reset();
  EXPECT_EQ(s.NaviSys, 5);
  EXPECT_EQ(s.LkT, 9000);
  EXPECT_EQ(s.HalfAmb, 1);
  EXPECT_EQ(s.SatId, 0);
  EXPECT_EQ(s.SigId, 0);
  EXPECT_EQ(s.SigCode, "");
  EXPECT_EQ(s.PsV, 0);
  EXPECT_EQ(s.PhV, 0);
  EXPECT_EQ(s.Doppler, 0);
  EXPECT_EQ(s.Cnr, 0);
  EXPECT_EQ(s.LLI, 0);
  s.PsV = 1;
  EXPECT_FALSE(s.IsValid());  // a pseudorange alone
}

}  // namespace
}  // namespace gnss
