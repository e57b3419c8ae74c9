/*
 * Checks the slot storage of GnssSVObs, the ordered satellite list and the record pool through
 * their public calls. Fill and the ExpectSlot helper compute the same value per field from a base,
 * so a test can recognise a slot, or its absence, after copies, clears and reuse. The fixture's
 * record has two full slots, one with only a pseudorange and one with only a CNR, which separates
 * stored values from slots that count as holding data. The list tests compare against known id
 * orders and a std::set, and pointer comparisons show that records are reused.
 */
#include "hux/goutils/gnss/gnss_sv_obs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <vector>

#include "hux/goutils/gnss/gnss_sv_obs_list.h"
#include "hux/goutils/gnss/gnss_sv_obs_pool.h"

namespace gnss {
namespace {

// Slot values that differ per slot and per field.
void Fill(GnssSVObs& o, uint8_t slot, double base) {
  const int i = slot - 1;
  // The first call claims storage for the slot; the later ones reach the same values.
  o.EditSlotAt(i).PsV = base + 1;
  o.EditSlotAt(i).PhV = base + 2;
  o.EditSlotAt(i).Doppler = base + 3;
  o.EditSlotAt(i).LkT = static_cast<int64_t>(base) + 4;
  o.EditSlotAt(i).HalfAmb = 1;
  // Base 2000 gives a CNR of 7, the number the GetSignalBySigID test expects for slot 21.
  o.EditSlotAt(i).Cnr = static_cast<float>(base / 1000 + 5);
  o.EditSlotAt(i).LLI = 1;
}

// Repeats Fill's expressions, casts included, so even the float can be compared exactly. Both must
// change together.
void ExpectSlot(const GnssSVObs& o, uint8_t slot, double base) {
  const int i = slot - 1;
  EXPECT_EQ(o.SlotAt(i).PsV, base + 1);
  EXPECT_EQ(o.SlotAt(i).PhV, base + 2);
  EXPECT_EQ(o.SlotAt(i).Doppler, base + 3);
  EXPECT_EQ(o.SlotAt(i).LkT, static_cast<int64_t>(base) + 4);
  EXPECT_EQ(o.SlotAt(i).HalfAmb, 1);
  EXPECT_EQ(o.SlotAt(i).Cnr, static_cast<float>(base / 1000 + 5));
  EXPECT_EQ(o.SlotAt(i).LLI, 1);
}

// Reads through SlotAt, which does not claim storage, so the check leaves the record as it was.
void ExpectSlotEmpty(const GnssSVObs& o, uint8_t slot) {
  const int i = slot - 1;
  EXPECT_EQ(o.SlotAt(i).PsV, 0);
  EXPECT_EQ(o.SlotAt(i).PhV, 0);
  EXPECT_EQ(o.SlotAt(i).Doppler, 0);
  EXPECT_EQ(o.SlotAt(i).LkT, 0);
  EXPECT_EQ(o.SlotAt(i).HalfAmb, 0);
  EXPECT_EQ(o.SlotAt(i).Cnr, 0);
  EXPECT_EQ(o.SlotAt(i).LLI, 0);
}

std::vector<uint16_t> Ids(GnssSVObsList& l) {
  std::vector<uint16_t> ids;
  l.Range([&](GnssSVObs& o) {
    ids.push_back(o.Satid);
    return true;
  });
  return ids;
}

class GnssSVObsTest : public testing::Test {
 protected:
  GnssSVObsTest() {
    obs.NaviSys = 5;
    obs.Satid = 7;
    Fill(obs, 1, 1000);
    Fill(obs, 21, 2000);
    obs.EditSlotAt(4).PsV = 3e7;  // slot 5: pseudorange only
    obs.EditSlotAt(9).Cnr = 40;      // slot 10: no data despite a CNR
  }
  GnssSVObs obs;
};

TEST_F(GnssSVObsTest, SlotsHoldDataByPseudorangeOrPhase) {
  EXPECT_TRUE(obs.IsSignalValidIdx(0));
  EXPECT_TRUE(obs.IsSignalValidIdx(4));
  EXPECT_FALSE(obs.IsSignalValidIdx(9));
  // Indexes -1 and 32 lie just outside the slots and must be refused before any array is read.
  EXPECT_FALSE(obs.IsSignalValidIdx(-1));
  EXPECT_FALSE(obs.IsSignalValidIdx(32));
  EXPECT_TRUE(obs.IsValid());
  EXPECT_FALSE(GnssSVObs{}.IsValid());
  EXPECT_EQ(obs.GetPrnCode(), "G07");
}

TEST_F(GnssSVObsTest, RangeSignalReusesOneRecordWithoutFlags) {
  std::vector<uint8_t> slots;
  const GnssSVSignal* first = nullptr;
  obs.RangeSignal([&](GnssSVSignal& s) {
    if (!first) first = &s;
    // The same address on each call proves that one record serves the whole walk.
    EXPECT_EQ(&s, first);
    EXPECT_EQ(s.NaviSys, 5);
    EXPECT_EQ(s.SatId, 7);
    EXPECT_EQ(s.SigCode, "");
    EXPECT_EQ(s.LLI, 0);
    EXPECT_EQ(s.HalfAmb, 0);
    EXPECT_EQ(s.PsV, obs.SlotAt(s.SigId - 1).PsV);
    EXPECT_EQ(s.PhV, obs.SlotAt(s.SigId - 1).PhV);
    EXPECT_EQ(s.Doppler, obs.SlotAt(s.SigId - 1).Doppler);
    EXPECT_EQ(s.LkT, obs.SlotAt(s.SigId - 1).LkT);
    EXPECT_EQ(s.Cnr, obs.SlotAt(s.SigId - 1).Cnr);
    s.GetSignalCode();  // a code filled by the callee is not carried on
    slots.push_back(s.SigId);
    return true;
  });
  // Slot 10 is absent because its CNR alone does not count as data.
  EXPECT_EQ(slots, (std::vector<uint8_t>{1, 5, 21}));

  slots.clear();
  obs.RangeSignal([&](GnssSVSignal& s) {
    slots.push_back(s.SigId);
    // False comes back at slot 5, after that slot was delivered, so 5 is listed and 21 is not.
    return s.SigId < 5;
  });
  EXPECT_EQ(slots, (std::vector<uint8_t>{1, 5}));
}

TEST_F(GnssSVObsTest, RangeSignalCopyGivesCompleteRecords) {
  std::vector<GnssSVSignal> kept;
  obs.RangeSignalCopy([&](GnssSVSignal s) {
    // Keeping the records past the walk is allowed only with this variant; RangeSignal would
    // overwrite its single one.
    kept.push_back(std::move(s));
    return true;
  });
  ASSERT_EQ(kept.size(), 3u);
  EXPECT_EQ(kept[0].SigId, 1);
  EXPECT_EQ(kept[0].SigCode, "1C");
  EXPECT_EQ(kept[0].LLI, 1);
  EXPECT_EQ(kept[0].HalfAmb, 1);
  EXPECT_EQ(kept[0].PsV, 1001);
  EXPECT_EQ(kept[2].SigCode, "5I");
  EXPECT_EQ(kept[2].PhV, 2002);

  auto s = obs.GetSingal("5I");
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(s->SigId, 21);
  EXPECT_EQ(s->Doppler, 2003);
  EXPECT_FALSE(obs.GetSingal("2C").has_value());  // slot 11 holds no data
  EXPECT_FALSE(obs.GetSingal("").has_value());
}

TEST_F(GnssSVObsTest, GetSignalBySigIDLeavesHalfCycleAndCode) {
  GnssSVSignal s;
  // Both fields are preset to something a full copy would overwrite: slot 21 holds HalfAmb 1.
  s.SigCode = "keep";
  s.HalfAmb = 0;
  obs.GetSignalBySigID(21, s);
  EXPECT_EQ(s.NaviSys, 5);
  EXPECT_EQ(s.SatId, 7);
  EXPECT_EQ(s.SigId, 21);
  EXPECT_EQ(s.PsV, 2001);
  EXPECT_EQ(s.PhV, 2002);
  EXPECT_EQ(s.Doppler, 2003);
  EXPECT_EQ(s.LkT, 2004);
  EXPECT_EQ(s.Cnr, 7);
  EXPECT_EQ(s.LLI, 1);
  EXPECT_EQ(s.HalfAmb, 0);
  EXPECT_EQ(s.SigCode, "keep");
  // 0 and 33 are the nearest slots out of range; the record passed in must keep its defaults.
  for (uint8_t bad : {0, 33}) {
    GnssSVSignal u;
    obs.GetSignalBySigID(bad, u);
    EXPECT_EQ(u.SigId, 0);
    EXPECT_EQ(u.SatId, 0);
  }
}

TEST_F(GnssSVObsTest, SetSignalWritesOneSlotOnly) {
  // System 3 and satellite 99 differ from the fixture's 5 and 7, so the checks below show that
  // only slot values are taken over. Slot 32 is the last valid one, at index 31.
  GnssSVSignal s{3, 99, 32, "", 11, 12, 13, 14, 15, 1, 1};
  obs.SetSignal(s);
  EXPECT_EQ(obs.NaviSys, 5);
  EXPECT_EQ(obs.Satid, 7);
  EXPECT_EQ(obs.SlotAt(31).PsV, 11);
  EXPECT_EQ(obs.SlotAt(31).PhV, 12);
  EXPECT_EQ(obs.SlotAt(31).Doppler, 13);
  EXPECT_EQ(obs.SlotAt(31).Cnr, 14);
  EXPECT_EQ(obs.SlotAt(31).LkT, 15);
  EXPECT_EQ(obs.SlotAt(31).LLI, 1);
  EXPECT_EQ(obs.SlotAt(31).HalfAmb, 1);
  const GnssSVObs before = obs;
  for (uint8_t bad : {0, 33}) {
    s.SigId = bad;
    obs.SetSignal(s);
  }
  EXPECT_EQ(std::memcmp(&before, &obs, sizeof(obs)), 0);
}

TEST_F(GnssSVObsTest, CopyFromSkipsTheRoughRate) {
  obs.RoughR = 2.1e7;
  obs.RoughPRR = 300;
  GnssSVObs dst;
  // Differs from both the default 0 and the source's 300, so either being written would show.
  dst.RoughPRR = -5;
  // Slot 2 is empty in the source: the copy has to replace the old slots, not merge with them.
  Fill(dst, 2, 9000);
  dst.CopyFrom(obs);
  EXPECT_EQ(dst.NaviSys, 5);
  EXPECT_EQ(dst.Satid, 7);
  EXPECT_EQ(dst.RoughR, 2.1e7);
  EXPECT_EQ(dst.RoughPRR, -5);
  ExpectSlot(dst, 1, 1000);
  ExpectSlot(dst, 21, 2000);
  ExpectSlotEmpty(dst, 2);
}

TEST_F(GnssSVObsTest, CopyAndEmptySlots) {
  obs.CopySig(21, 3);
  ExpectSlot(obs, 3, 2000);
  ExpectSlot(obs, 21, 2000);
  obs.EmptySig(21);
  ExpectSlotEmpty(obs, 21);
  const GnssSVObs before = obs;
  obs.CopySig(1, 33);
  // Here the target is valid and only the source is not. Comparing bytes covers the private
  // storage too, so merely claiming slot 2 would be noticed.
  obs.CopySig(0, 2);
  obs.EmptySig(0);
  obs.EmptySig(33);
  EXPECT_EQ(std::memcmp(&before, &obs, sizeof(obs)), 0);
}

// A cleared record keeps its old values in storage: none may show through
// a slot set later, nor through a copy.
TEST_F(GnssSVObsTest, ClearedRecordShowsNoOldValues) {
  obs.RoughR = 2e7;
  obs.Clear();
  EXPECT_EQ(obs.Satid, 0);
  EXPECT_EQ(obs.RoughR, 0);
  EXPECT_EQ(obs.GloChannel, NoGloChannel);
  for (uint8_t slot = 1; slot <= 32; slot++) ExpectSlotEmpty(obs, slot);
  // This slot may get storage that an earlier slot left filled, so EditSlotAt has to zero it
  // before the CNR is written.
  obs.EditSlotAt(30).Cnr = 40;
  EXPECT_EQ(obs.SlotAt(30).PsV, 0);
  EXPECT_EQ(obs.SlotAt(30).LLI, 0);
  EXPECT_FALSE(obs.IsValid());
  Fill(obs, 2, 3000);

  GnssSVObs dst;
  Fill(dst, 1, 9000);
  // Slot 31 is index 30, where the source has only a CNR: the old pseudorange must give way to 0.
  Fill(dst, 31, 9000);
  dst.CopyFrom(obs);
  ExpectSlot(dst, 2, 3000);
  EXPECT_EQ(dst.SlotAt(30).Cnr, 40);
  EXPECT_EQ(dst.SlotAt(30).PsV, 0);
  // Slot 1 was filled in the target, slot 21 in the source before its clear, and slot 32 in
  // neither.
  for (uint8_t slot : {1, 21, 32}) ExpectSlotEmpty(dst, slot);
}

TEST(GnssSVObsList, KeepsIdsAscendingWhateverTheInsertionOrder) {
  GnssSVObsList l = NewGnssSVObsList(5);
  // After 20, id 3 goes in at the front and 11 in the middle.
  for (uint16_t id : {20, 3, 11}) {
    GnssSVObs* o = l.CheckGetObs(id);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->NaviSys, 5);
    EXPECT_EQ(o->Satid, id);
  }
  EXPECT_EQ(Ids(l), (std::vector<uint16_t>{3, 11, 20}));
  // Asking for a present id returns its record and adds none, so the count stays 3.
  EXPECT_EQ(l.CheckGetObs(11), l.FindObs(11));
  EXPECT_EQ(l.SatCount(), 3u);
  EXPECT_FALSE(l.Delete(7));
  EXPECT_EQ(Ids(l), (std::vector<uint16_t>{3, 11, 20}));
  EXPECT_EQ(l.FindObs(7), nullptr);

  for (uint16_t id : {1, 15, 30, 12, 2}) l.CheckGetObs(id);
  EXPECT_EQ(Ids(l), (std::vector<uint16_t>{1, 2, 3, 11, 12, 15, 20, 30}));
  // Removes one id from the middle, then the first and the last.
  EXPECT_TRUE(l.Delete(12));
  EXPECT_TRUE(l.Delete(1));
  EXPECT_TRUE(l.Delete(30));
  EXPECT_EQ(Ids(l), (std::vector<uint16_t>{2, 3, 11, 15, 20}));
  for (uint16_t id : {2, 3, 11, 15, 20}) EXPECT_EQ(l.FindObs(id)->Satid, id);

  std::vector<uint16_t> seen;
  l.Range([&](GnssSVObs& o) {
    seen.push_back(o.Satid);
    return o.Satid < 11;
  });
  EXPECT_EQ(seen, (std::vector<uint16_t>{2, 3, 11}));
  l.Reset();
  EXPECT_EQ(l.SatCount(), 0u);
  EXPECT_EQ(l.FindObs(3), nullptr);
}

TEST(GnssSVObsList, LookupsFindWhatTheListHoldsWhateverTheOrderOfCalls) {
  // Ascending runs (as a message's cells come), repeats, steps back and
  // deletions, against a plain set.
  std::mt19937 rng(11);
  // The generator's fixed seed makes a failing sequence repeat.
  GnssSVObsList l(3);
  std::set<uint16_t> want;
  for (int k = 0; k < 3000; ++k) {
    const auto id = static_cast<uint16_t>(1 + rng() % 40);
    // Two of the four outcomes reach the default branch, so insertions outweigh deletions and the
    // list stays populated.
    switch (rng() % 4) {
      case 0:
        EXPECT_EQ(l.Delete(id), want.erase(id) == 1);
        break;
      case 1: {
        GnssSVObs* o = l.FindObs(id);
        ASSERT_EQ(o != nullptr, want.count(id) == 1) << id;
        if (o != nullptr) {
          ASSERT_EQ(o->Satid, id);
        }
        const GnssSVObsList& c = l;
        // The const overload searches without the hint and must still arrive at the same record.
        ASSERT_EQ(c.FindObs(id), o);
        break;
      }
      default: {
        // Adds up to three neighbouring ids, the run the hint is made for; id 39 adds only 39 and
        // 40.
        for (uint16_t next = id; next < id + 3 && next <= 40; ++next) {
          GnssSVObs* o = l.CheckGetObs(next);
          ASSERT_NE(o, nullptr);
          ASSERT_EQ(o->Satid, next);
          want.insert(next);
        }
        break;
      }
    }
    // Compared after every step, since Delete leaves the hint alone and the next lookup starts
    // from a stale one.
    ASSERT_EQ(Ids(l), std::vector<uint16_t>(want.begin(), want.end()));
  }
}

TEST(GnssSVObsList, ReturnedRecordsComeBackCleared) {
  GnssSVObsList a(5), b(1);
  GnssSVObs* o = a.CheckGetObs(9);
  o->RoughR = 2.2e7;
  o->RoughPRR = 77;
  o->GloChannel = -3;
  for (uint8_t slot = 1; slot <= 32; slot++) Fill(*o, slot, slot * 10.0);
  ASSERT_TRUE(a.Delete(9));
  GnssSVObs* n = b.CheckGetObs(40);
  // Lists destroyed by earlier tests may have left other records idle, so this relies on the
  // latest return being handed out first.
  EXPECT_EQ(n, o);  // the pool hands the same record out again
  EXPECT_EQ(n->NaviSys, 1);
  EXPECT_EQ(n->Satid, 40);
  EXPECT_EQ(n->RoughR, 0);
  EXPECT_EQ(n->RoughPRR, 0);
  EXPECT_EQ(n->GloChannel, NoGloChannel);
  for (uint8_t slot = 1; slot <= 32; slot++) ExpectSlotEmpty(*n, slot);
}

TEST(GnssSVObsPool, FreedRecordsAreClearedAndKeptUpToTheLimit) {
  GnssSVObsPool pool(1);
  auto r = pool.Get();
  r->Satid = 3;
  r->EditSlotAt(0).PsV = 1;
  GnssSVObs* p = r.get();
  pool.Put(std::move(r));
  // The limit of 1 is already reached, so this record is not kept, and the null after it is
  // ignored: one stays idle.
  pool.Put(std::make_unique<GnssSVObs>());
  pool.Put(nullptr);
  EXPECT_EQ(pool.Idle(), 1u);
  auto again = pool.Get();
  EXPECT_EQ(again.get(), p);
  EXPECT_EQ(again->Satid, 0);
  EXPECT_EQ(again->SlotAt(0).PsV, 0);
  EXPECT_EQ(pool.Idle(), 0u);
  // With nothing idle the pool makes a new record instead of returning null.
  EXPECT_NE(pool.Get(), nullptr);

  auto rec = std::make_unique<GnssSVObs>();
  rec->EditSlotAt(3).LLI = 1;
  GnssSVObs* q = rec.get();
  FreeGnssSVObs(std::move(rec));
  auto back = DefaultGnssSVObsPool().Get();
  EXPECT_EQ(back.get(), q);
  EXPECT_EQ(back->SlotAt(3).LLI, 0);
  FreeGnssSVObs(std::move(back));
}

}  // namespace
}  // namespace gnss
