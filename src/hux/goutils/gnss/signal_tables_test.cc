/*
 * Checks the signal tables at chosen ids, codes and bands, then compares the precomputed frequency
 * table with the one-by-one calculation over a grid. Systems are written as bare numbers; 2 is the
 * one whose frequencies depend on the slot.
 */
#include "hux/goutils/gnss/signal_tables.h"

#include <gtest/gtest.h>

#include "corekit/format.h"

namespace gnss {
namespace {

TEST(SignalTables, CodesById) {
  EXPECT_EQ(SigiRinexCode(5, 2), "1C");
  EXPECT_EQ(SigiRinexCode(5, 32), "1X");
  EXPECT_EQ(SigiRinexCode(1, 26), "8D");
  EXPECT_EQ(SigiRinexCode(1, 29), "");
  EXPECT_EQ(SigiRinexCode(2, 9), "2P");
  EXPECT_EQ(SigiRinexCode(3, 24), "5X");
  EXPECT_EQ(SigiRinexCode(4, 9), "6S");
  EXPECT_EQ(SigiRinexCode(6, 22), "5I");
  EXPECT_EQ(SigiRinexCode(7, 2), "NN");
  EXPECT_EQ(SigiRinexCode(0, 2), "NN");
}

TEST(SignalTables, IdsByCode) {
  struct Row {
    uint8_t sys;
    const char* code;
    uint8_t id;
  };
  // Codes and ids are not one to one: 8P and 8D both give id 26, while SigiRinexCode(1, 26) gives
  // back only 8D. The zero rows cover a code missing from a table and systems without one.
  for (const Row& r : {Row{1, "8P", 26}, Row{1, "8X", 28}, Row{1, "8D", 26}, Row{1, "1D", 30}, Row{1, "5X", 24},
                       Row{1, "7D", 25}, Row{1, "7P", 21}, Row{1, "2I", 2}, Row{5, "1X", 32}, Row{5, "1C", 2},
                       Row{2, "5I", 0}, Row{6, "", 1}, Row{0, "1C", 0}, Row{7, "1C", 0}, Row{3, "8Q", 19}}) {
    EXPECT_EQ(SigRinexID2SigV(r.sys, r.code), r.id) << int(r.sys) << " " << r.code;
  }
}

TEST(SignalTables, Frequencies) {
  EXPECT_DOUBLE_EQ(GetSigFreq(5, 2, 0), 1575.42e6);
  EXPECT_DOUBLE_EQ(GetSigFreq(6, 15, 0), 1227.60e6);
  EXPECT_DOUBLE_EQ(GetSigFreq(1, 7, 0), 1575.42e6);
  EXPECT_EQ(GetSigFreq(1, 5, 0), 0);
  EXPECT_EQ(GetSigFreq(1, 6, 0), 0);
  EXPECT_DOUBLE_EQ(GetSigFreq(1, 25, 0), 1207.14e6);
  EXPECT_DOUBLE_EQ(GetSigFreq(3, 19, 0), 1191.795e6);
  EXPECT_DOUBLE_EQ(GetSigFreq(4, 10, 0), 1278.75e6);
  EXPECT_EQ(GetSigFreq(5, 5, 0), 0);
  EXPECT_EQ(GetSigFreq(2, 2, 0), 0);
  EXPECT_EQ(GetSigFreq(2, 2, 25), 0);
  // Slot 2 stands for channel -4: 1602 MHz - 4 x 0.5625 MHz = 1599.75 MHz. Slots 0 and 25 lie
  // outside 1 to 24 and give 0.
  EXPECT_DOUBLE_EQ(GetSigFreq(2, 2, 2), 1599.75e6);
  EXPECT_DOUBLE_EQ(GetSigFreq(2, 9, 10), 1246e6 - 7 * 437.5e3);
  EXPECT_EQ(GetSigFreq(2, 4, 1), 0);
}

TEST(SignalTables, FrequencyAndWavelengthAsComputedOneByOne) {
  for (uint8_t sys = 0; sys <= 8; ++sys) {
    // Ids 33 to 40 run past the 33 columns of the table, so the lookup must return zeros there
    // instead of indexing.
    for (uint8_t sig = 0; sig <= 40; ++sig) {
      for (uint8_t slot : {0, 1, 10, 24, 25}) {
        for (int8_t channel : {NoGloChannel, int8_t{-7}, int8_t{0}, int8_t{6}}) {
          SCOPED_TRACE(corekit::Sprintf("%d %d %d %d", sys, sig, slot, channel));
          const double f = GetSigFreq(sys, sig, slot, channel);
          const SigFreqWl got = GetSigFreqWl(sys, sig, slot, channel);
          // Exactly: phases divide by it.
          EXPECT_EQ(got.freq, f);
          EXPECT_EQ(got.wl, f > 0 ? SpeedOfLight / f : 0);
        }
      }
    }
  }
}

TEST(SignalTables, WavelengthsByBand) {
  EXPECT_DOUBLE_EQ(GetWaveLength(5, 1, 0), SpeedOfLight / 1575.42e6);
  // Bands are numbered apart from signal ids: band 6 here has the frequency that id 25 has above,
  // 1207.14 MHz.
  EXPECT_DOUBLE_EQ(GetWaveLength(1, 6, 0), SpeedOfLight / 1207.14e6);
  EXPECT_DOUBLE_EQ(GetWaveLength(1, 8, 0), SpeedOfLight / 1191.795e6);
  EXPECT_DOUBLE_EQ(GetWaveLength(3, 4, 0), SpeedOfLight / 1278.75e6);
  EXPECT_DOUBLE_EQ(GetWaveLength(2, 1, 1), SpeedOfLight / (1602e6 + 562.5e3));
  EXPECT_EQ(GetWaveLength(2, 1, 0), 0);
  EXPECT_EQ(GetWaveLength(5, 3, 0), 0);
  EXPECT_EQ(GetWaveLength(0, 1, 0), 0);
}

}  // namespace
}  // namespace gnss
