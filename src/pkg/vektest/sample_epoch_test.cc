/*
 * Decodes each sample frame and compares it with a table of expected header values, then checks
 * every observation for plausible ranges and signal strengths. Sums and satellite numbers gathered
 * over all the frames are checked at the end.
 */
#include "pkg/vektest/sample_epoch.h"

#include <gtest/gtest.h>

#include <set>

#include "hux/goutils/gnss/frame_writer_testing.h"
#include "hux/goutils/gnss/msm4.h"
#include "hux/goutils/gnss/msm_values.h"

namespace vektest {
namespace {

TEST(SampleEpoch, SixMsm4FramesOfOneEpoch) {
  struct Row {
    uint16_t msg;
    size_t len;
    int sats, sigs, cells;
    bool last;
  };
  const Row rows[] = {
      {1074, 198, 10, 3, 24, false}, {1084, 123, 7, 2, 13, false}, {1094, 242, 8, 4, 32, false},
      {1124, 338, 12, 5, 46, false}, {1124, 251, 9, 5, 33, false}, {1114, 110, 4, 3, 12, true},
  };
  const auto& frames = SampleEpochFrames();
  ASSERT_EQ(frames.size(), 6u);
  size_t total = 0;
  // Ordered and free of duplicates, so begin is the lowest PRN, rbegin the highest and size the
  // number of different satellites.
  std::set<int> bdsPrns;
  for (size_t i = 0; i < frames.size(); i++) {
    SCOPED_TRACE(i);
    const Row& row = rows[i];
    const std::string& f = frames[i];
    total += f.size();
    EXPECT_EQ(f.size(), row.len);
    EXPECT_TRUE(gnss::testing::CrcOk(f));
    gnss::RtcmRawMsm4 m;
    // A true result is an error; the test stops there because the header checks would mean
    // nothing.
    ASSERT_FALSE(m.DecodeMsm(f));
    const auto& h = m.Header;
    EXPECT_EQ(h.MsgID, row.msg);
    EXPECT_EQ(h.StaID, 0);
    EXPECT_EQ(h.SatN, row.sats);
    EXPECT_EQ(h.SigN, row.sigs);
    EXPECT_EQ(h.CellN, row.cells);
    EXPECT_EQ(h.EpochEndFlag, row.last);
    EXPECT_EQ(h.GetTOW(), 98269000u);
    int cells = 0;
    m.RangeObs([&](const gnss::RtcmRawSatSigObs& c) {
      cells++;
      if (c.NaviSys == 1) bdsPrns.insert(c.SatId);
      // Ranges of satellites in orbit, every fine value valid.
      EXPECT_GT(c.RoughRR, 19e6);
      EXPECT_LT(c.RoughRR, 40e6);
      EXPECT_NE(c.PsRng0, gnss::NoPsRng);
      EXPECT_NE(c.PhRng0, gnss::NoPhRng);
      EXPECT_GE(c.Cnr, 30);
      EXPECT_LE(c.Cnr, 55);
    });
    // Compares the visited cells with the table, which also proves that the checks inside the
    // callback ran at all.
    EXPECT_EQ(cells, row.cells);
  }
  // 198 + 123 + 242 + 338 + 251 + 110 bytes.
  EXPECT_EQ(total, 1262u);
  // Both BeiDou generations: PRNs up to 16 and above.
  EXPECT_EQ(*bdsPrns.begin(), 1);
  EXPECT_GT(*bdsPrns.rbegin(), 16);
  // The two BeiDou frames hold 12 and 9 satellites, so 21 different PRNs means that they share
  // none.
  EXPECT_EQ(bdsPrns.size(), 21u);
}

}  // namespace
}  // namespace vektest
