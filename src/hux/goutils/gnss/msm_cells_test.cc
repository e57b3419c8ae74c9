// What the MSM records hand on per cell from hand-built frames: invalid
// rough values, lock indicators read by message type, GLONASS frequency
// channels from the extended satellite information.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "hux/goutils/gnss/msm4.h"
#include "hux/goutils/gnss/msm5.h"
#include "hux/goutils/gnss/msm7.h"
#include "hux/goutils/gnss/msm_frame_testing.h"
#include "hux/goutils/gnss/raw_msm_obs.h"
#include "hux/goutils/gnss/rtcm_bits.h"
#include "hux/goutils/gnss/signal_tables.h"

namespace gnss {
namespace {

using testing::MsmCellFields;
using testing::MsmFrame;
using testing::MsmFrameFields;
using testing::MsmSatFields;

std::unique_ptr<RtcmRawMsm> Decoded(const std::string& frame) {
  std::unique_ptr<RtcmRawMsm> m;
  switch (GetRtcmMsgId(frame, 24) % 10) {
    case 4: m = std::make_unique<RtcmRawMsm4>(); break;
    case 5: m = std::make_unique<RtcmRawMsm5>(); break;
    default: m = std::make_unique<RtcmRawMsm7>(); break;
  }
  const corekit::Error err = m->DecodeMsm(frame);
  EXPECT_FALSE(err) << err.Error();
  return m;
}

std::vector<RtcmRawSatSigObs> CellsOf(const std::string& frame) {
  std::vector<RtcmRawSatSigObs> out;
  Decoded(frame)->RangeObs([&](const RtcmRawSatSigObs& c) { out.push_back(c); });
  return out;
}

TEST(MsmCells, InvalidRoughValuesLeaveNoObservables) {
  // PRN 4 carries the invalid rough value, PRN 9 good ones; every cell
  // has a fine pseudorange, phase and rate.
  const struct {
    uint16_t msgId;
    bool badRange, badRate;
  } cases[] = {
      {1074, true, false}, {1075, true, false}, {1077, true, false},
      {1075, false, true}, {1077, false, true}, {1127, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.msgId << (c.badRange ? " DF397 255" : " DF399 -8192"));
    MsmFrameFields f;
    f.msgId = c.msgId;
    f.sats = {{4, c.badRange ? 255u : 72u, 0, 300, c.badRate ? -8192 : 500}, {9, 75, 0, 100, 500}};
    f.sigs = {2, 15};
    f.cell = {1000, 2000, 5, 0, 40, 1234};
    const std::vector<RtcmRawSatSigObs> cells = CellsOf(MsmFrame(f));
    ASSERT_EQ(cells.size(), 4u);
    const bool rates = c.msgId % 10 != 4;
    for (const RtcmRawSatSigObs& cell : cells) {
      SCOPED_TRACE(int(cell.SatId));
      const bool bad = cell.SatId == 4;
      EXPECT_EQ(cell.GetPsRng() == 0, bad && c.badRange);
      EXPECT_EQ(cell.GetPhRng() == 0, bad && c.badRange);
      EXPECT_EQ(cell.GetPhRR() == 0, !rates || bad);
      EXPECT_EQ(cell.Cnr, c.msgId % 10 == 7 ? 2.5f : 40.0f);  // the signal is still reported
    }
    // The observation set of the message holds the same: no values.
    RtcmRawMsmObs set;
    Decoded(MsmFrame(f))->WriteToObs(set);
    const RtcmRawObsSat* bad = set.GetSatObs(4);
    ASSERT_NE(bad, nullptr);
    EXPECT_EQ(bad->PsRngV[1] == NoPsRng, c.badRange);
    EXPECT_EQ(bad->PhRngV[14] == NoPhRng, c.badRange);
    if (c.msgId % 10 == 7) {
      EXPECT_EQ(bad->PhaRR[1], InvalidDF404);  // MSM7 keeps rates in the set
    }
    EXPECT_NE(set.GetSatObs(9)->PsRngV[1], NoPsRng);
  }
}

TEST(MsmCells, LockIndicatorsReadByMessageType) {
  const struct {
    uint16_t msgId;
    uint64_t indicator;
    int64_t ms;
  } cases[] = {
      // MSM7: DF407, every value by its own table, 1 to 15 included.
      {1077, 0, 0}, {1077, 1, 1}, {1077, 15, 15}, {1077, 63, 63}, {1077, 64, 64}, {1087, 96, 128},
      {1127, 704, 67108864},
      // MSM4 and MSM5: DF402 at the top of its band.
      {1074, 0, 0}, {1074, 1, 63}, {1075, 14, 524287}, {1075, 15, 524289},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.msgId << " indicator " << c.indicator);
    MsmFrameFields f;
    f.msgId = c.msgId;
    f.sats = {{3}};
    f.cell.lock = c.indicator;
    const std::vector<RtcmRawSatSigObs> cells = CellsOf(MsmFrame(f));
    ASSERT_EQ(cells.size(), 1u);
    EXPECT_EQ(cells[0].GetLockTime(), c.ms);
  }
}

TEST(MsmCells, GlonassChannelFromTheExtendedSatelliteInformation) {
  // Slot 3 is channel 5 in the fixed table; slot 26 is not in it.
  const struct {
    const char* name;
    uint16_t msgId;
    uint8_t prn;
    uint64_t exInfo;
    int8_t channel;  // NoGloChannel: the cell gives none
    int k;           // channel of the carrier; 99: no carrier known
  } cases[] = {
      {"slot outside the table, channel 3", 1087, 26, 10, 3, 3},
      {"slot outside the table, MSM5", 1085, 26, 0, -7, -7},
      {"channel 6", 1087, 26, 13, 6, 6},
      {"the message's channel over the table's", 1087, 3, 5, -2, -2},
      {"14: unknown, the table applies", 1087, 3, 14, NoGloChannel, 5},
      {"15: unknown, none for slot 26", 1087, 26, 15, NoGloChannel, 99},
      {"MSM4 carries no channel", 1084, 26, 0, NoGloChannel, 99},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MsmFrameFields f;
    f.msgId = c.msgId;
    f.sats = {{c.prn, 70, c.exInfo}};
    f.sigs = {2, 8};
    f.cell = {1000, 2000, 5, 0, 40, 1234};
    const std::vector<RtcmRawSatSigObs> cells = CellsOf(MsmFrame(f));
    ASSERT_EQ(cells.size(), 2u);
    const double l1 = 1602e6 + c.k * 562.5e3, l2 = 1246e6 + c.k * 437.5e3;
    for (const RtcmRawSatSigObs& cell : cells) {
      SCOPED_TRACE(int(cell.SigId));
      EXPECT_EQ(cell.GloChannel, c.channel);
      const double f0 = c.k == 99 ? 0 : cell.SigId == 2 ? l1 : l2;
      EXPECT_DOUBLE_EQ(cell.WaveLength(), f0 == 0 ? 0 : SpeedOfLight / f0);
      EXPECT_EQ(cell.GetPhRng() != 0, f0 != 0);
    }
    // The satellite record of the message's observation set keeps it.
    RtcmRawMsmObs set;
    Decoded(MsmFrame(f))->WriteToObs(set);
    EXPECT_EQ(set.GetSatObs(c.prn)->GloChannel, c.channel);
  }

  // Other systems carry no channel whatever the field holds.
  MsmFrameFields gps;
  gps.msgId = 1077;
  gps.sats = {{26, 70, 10}};
  EXPECT_EQ(CellsOf(MsmFrame(gps))[0].GloChannel, NoGloChannel);
}

}  // namespace
}  // namespace gnss
