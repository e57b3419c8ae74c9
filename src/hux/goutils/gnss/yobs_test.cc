/*
 * Checks one satellite's observation record through a shared GPS sample: its dump line,
 * pseudorange list, slot edits, phase in metres, and signals stored, looked up and walked. Methods
 * such as CopySig, EmptySig and ChangePhRng take signal ids from 1 to 32, while the arrays,
 * IsSignalValidIdx and GetPhRngAsMeter use an index that is one lower. Keeping the two apart is
 * the key to reading the numbers below.
 */
#include "hux/goutils/gnss/yobs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hux/goutils/gnss/signal_tables.h"

namespace gnss {
namespace {

// GPS PRN 3 with 1C (all values) and 2S (pseudorange only).
GnssYObs Gps3() {
  // Index 1 is signal id 2 (1C) and index 14 is id 15 (2S). Many expectations below spell out
  // these values, so changing one here means changing them too.
  GnssYObs o;
  o.NaviSys = 5;
  o.Satid = 3;
  o.PsRngV[1] = 21000000.123;
  o.PhRngV[1] = 110000000.456;
  o.Doppler[1] = -1234.5;
  o.Cnr[1] = 45.25f;
  o.LkT[1] = 600000;
  o.HalfAmb[1] = 1;
  o.LLI[1] = 1;
  o.PsRngV[14] = 21000003.5;
  o.LkT[14] = 100;
  return o;
}

TEST(GnssYObs, WritesItsDumpLine) {
  utils::BytesBuilder b;
  Gps3().Write(b);
  const std::string blanks(14, ' ');
  // The brackets hold the signal id, and lock times appear as indicators: 600000 ms as 15, 100 ms
  // as 2. The three unset values of 2S are 14 blanks each, which keeps the columns aligned.
  EXPECT_EQ(b.String(),
            "G03 1C[02]  21000000.123 110000000.456     -1234.500        45.250  15    1  "
            "2S[15]  21000003.500 " + blanks + blanks + blanks + "  2    0  \r\n");
  utils::BytesBuilder none;
  GnssYObs cleared = Gps3();
  cleared.Cnr[5] = 30;  // a CNR alone makes no slot present
  // With ids 2 and 15 emptied no slot is present, so Write adds nothing, not even the PRN.
  cleared.EmptySig(2);
  cleared.EmptySig(15);
  cleared.Write(none);
  EXPECT_EQ(none.Len(), 0);
  EXPECT_FALSE(cleared.IsValid());
}

TEST(GnssYObs, PseudorangeListText) {
  GnssYObs o = Gps3();
  EXPECT_EQ(o.GetPsRngString(), "1C:21000000.1230\t2S:21000003.5000");
  o.PhRngV[0] = 5;  // id 1 has no code; its phase makes it present
  EXPECT_EQ(o.GetPsRngString(), ":0.0000\t1C:21000000.1230\t2S:21000003.5000");
  EXPECT_EQ(GnssYObs().GetPsRngString(), "");
}

TEST(GnssYObs, SlotCopiesAndPhaseScaling) {
  GnssYObs o = Gps3();
  // Source first, then destination: id 2 at index 1 goes to id 8 at index 7.
  o.CopySig(2, 8);
  EXPECT_EQ(o.PsRngV[7], o.PsRngV[1]);
  EXPECT_EQ(o.PhRngV[7], o.PhRngV[1]);
  EXPECT_EQ(o.Doppler[7], o.Doppler[1]);
  EXPECT_EQ(o.LkT[7], 600000);
  EXPECT_EQ(o.HalfAmb[7], 1);
  EXPECT_EQ(o.Cnr[7], 45.25f);
  EXPECT_EQ(o.LLI[7], 1);
  o.EmptySig(8);
  EXPECT_FALSE(o.IsSignalValidIdx(7));
  EXPECT_EQ(o.LkT[7], 0);
  EXPECT_EQ(o.LLI[7], 0);

  // The phase is multiplied by the second argument and divided by the third.
  o.ChangePhRng(2, 154, 120);
  EXPECT_DOUBLE_EQ(o.PhRngV[1], 110000000.456 * 154 / 120);
  // Signal 15 has no phase, and scaling leaves it 0, so it does not start to look set.
  o.ChangePhRng(15, 154, 120);
  EXPECT_EQ(o.PhRngV[14], 0);
  // Ids outside 1 to 32 change nothing.
  GnssYObs before = o;
  o.CopySig(0, 2);
  o.CopySig(2, 33);
  o.EmptySig(0);
  o.ChangePhRng(33, 2, 1);
  EXPECT_EQ(o.GetPsRngString(), before.GetPsRngString());
  // Index 32 is one past the last slot and reads as not present.
  EXPECT_FALSE(o.IsSignalValidIdx(32));

  GnssYObs copy;
  copy.CopyFrom(o);
  EXPECT_EQ(copy.Satid, 3);
  EXPECT_EQ(copy.PhRngV[1], o.PhRngV[1]);
  copy.Reset();
  EXPECT_EQ(copy.NaviSys, 0);
  EXPECT_EQ(copy.Satid, 0);
  EXPECT_FALSE(copy.IsValid());
}

TEST(GnssYObs, PhaseInMetres) {
  struct Row {
    const char* name;
    uint8_t sys, prn;
    int index;
    double wl;
  };
  // Index plus one is the signal id that selects the band: Galileo index 21 is id 22 with type 51,
  // index 15 is id 16 with type 52. GLONASS PRN 1 is on channel 1, so its frequency is 1602 +
  // 0.5625 = 1602.5625 MHz. A signal without a band type gives 0 metres.
  const Row rows[] = {
      {"GPS L1", 5, 3, 1, SpeedOfLight / 1575.42e6},
      {"GPS L2", 5, 3, 14, SpeedOfLight / 1227.6e6},
      {"GLONASS G1 channel 1", 2, 1, 1, SpeedOfLight / (1602e6 + 562.5e3)},
      {"BeiDou B1I", 1, 7, 1, SpeedOfLight / 1561.098e6},
      {"Galileo 5I on E5a", 3, 11, 21, SpeedOfLight / 1176.45e6},
      {"Galileo 7X on E5b", 3, 11, 15, SpeedOfLight / 1207.14e6},
      {"Galileo 5Q without a band type", 3, 11, 22, 0},
      {"QZSS without band types", 4, 2, 1, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    GnssYObs o;
    o.NaviSys = r.sys;
    o.Satid = r.prn;
    // With 1000 cycles the result is a thousand wavelengths, about 190.29 m for GPS L1.
    o.PhRngV[r.index] = 1000;
    EXPECT_DOUBLE_EQ(o.GetPhRngAsMeter(r.index), 1000 * r.wl);
  }
  EXPECT_EQ(Gps3().GetPhRngAsMeter(32), 0);
}

TEST(GnssYObs, SignalsInAndOut) {
  GnssYObs o = Gps3();
  // A BeiDou signal of PRN 9 goes into a GPS record: only its id 24 picks the slot, index 23.
  YObsSignal in{1, 9, 24, "", 2.2e7, 1.1e8, 55.5, 40.5f, 777, 1, 1};
  o.SetSignal(in);
  EXPECT_EQ(o.NaviSys, 5);  // the record keeps its own system and PRN
  EXPECT_EQ(o.Satid, 3);
  EXPECT_EQ(o.PsRngV[23], 2.2e7);
  EXPECT_EQ(o.PhRngV[23], 1.1e8);
  EXPECT_EQ(o.Doppler[23], 55.5);
  EXPECT_EQ(o.Cnr[23], 40.5f);
  EXPECT_EQ(o.LkT[23], 777);
  EXPECT_EQ(o.LLI[23], 1);
  EXPECT_EQ(o.HalfAmb[23], 1);
  // Id 0 names no slot, so this store must leave the record alone; the list below shows the same
  // values as before.
  in.SigId = 0;
  in.PsV = 1;
  o.SetSignal(in);
  EXPECT_EQ(o.GetPsRngString(), "1C:21000000.1230\t2S:21000003.5000\t5X:22000000.0000");

  std::optional<YObsSignal> s = o.GetSingal("2S");
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(s->NaviSys, 5);
  EXPECT_EQ(s->SatId, 3);
  EXPECT_EQ(s->SigId, 15);
  EXPECT_EQ(s->PsV, 21000003.5);
  // The slot holds 100, but a signal handed out by the lookup does not carry the lock time.
  EXPECT_EQ(s->LkT, 0);
  EXPECT_FALSE(o.GetSingal("2W").has_value());  // a code without a present slot
  EXPECT_FALSE(o.GetSingal("").has_value());

  // A filled record keeps its lock time and flags; a code cached for
  // another signal is not kept.
  YObsSignal f{5, 3, 2, "1C", 0, 0, 0, 0, 42, 1, 1};
  o.GetSignalBySigID(15, f);
  EXPECT_EQ(f.SigId, 15);
  EXPECT_EQ(f.PsV, 21000003.5);
  EXPECT_EQ(f.LkT, 42);
  EXPECT_EQ(f.LLI, 1);
  EXPECT_EQ(f.HalfAmb, 1);
  EXPECT_EQ(f.GetSignalCode(), "2S");
  // An id out of range leaves the record as it was, still at 15.
  o.GetSignalBySigID(33, f);
  EXPECT_EQ(f.SigId, 15);
}

TEST(GnssYObs, WalksHandOutPresentSlots) {
  const GnssYObs o = Gps3();
  // Only the addresses are kept, to show that one record serves the whole walk. A caller that
  // wants to keep signals uses RangeSignalCopy.
  std::vector<const YObsSignal*> seen;
  std::vector<uint8_t> ids;
  o.RangeSignal([&](YObsSignal& s) {
    seen.push_back(&s);
    ids.push_back(s.SigId);
    EXPECT_EQ(s.LkT, 0);
    EXPECT_EQ(s.HalfAmb, 0);
    EXPECT_EQ(s.LLI, 0);
    EXPECT_EQ(s.SigCode, "");
    s.LkT = 5;  // cleared again for the next slot
    s.GetSignalCode();
    return true;
  });
  // Slots come in ascending id order.
  EXPECT_EQ(ids, (std::vector<uint8_t>{2, 15}));
  EXPECT_EQ(seen[0], seen[1]);  // one record for the walk

  std::vector<YObsSignal> kept;
  o.RangeSignalCopy([&](YObsSignal s) {
    kept.push_back(std::move(s));
    return true;
  });
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].GetSignalCode(), "1C");
  EXPECT_EQ(kept[0].Doppler, -1234.5);
  EXPECT_EQ(kept[0].Cnr, 45.25f);
  EXPECT_EQ(kept[1].GetSignalCode(), "2S");

  int calls = 0;
  // Each callback returns false on its first call, which makes 2 calls in all; with both signals
  // visited in both walks it would be 4.
  o.RangeSignal([&](YObsSignal&) { return ++calls < 1; });
  o.RangeSignalCopy([&](YObsSignal) { return ++calls < 1; });
  EXPECT_EQ(calls, 2);
}

}  // namespace
}  // namespace gnss
