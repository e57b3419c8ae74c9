// Frames of MSM4, MSM5 and MSM7 built field by field from the message
// layouts (frame_writer_testing.h) against the records' decoders and
// encoders, for every system, with values at the limits of each field.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "hux/goutils/gnss/frame_writer_testing.h"
#include "hux/goutils/gnss/msm4.h"
#include "hux/goutils/gnss/msm5.h"
#include "hux/goutils/gnss/msm7.h"
#include "hux/goutils/gnss/msm_values.h"
#include "hux/goutils/gnss/navi_sys.h"

namespace gnss {
namespace {

using testing::BitWriter;
using testing::Frame;

// One payload field of a layout and access to the record's array of it.
struct FieldRef {
  int width;
  // True for one value per cell (CellN of them), false for one per satellite (SatN).
  bool perCell;
  bool isSigned;
  std::function<int64_t(int)> get;
  std::function<void(int, int64_t)> set;
};

// Binds a record's array to its field width. The accessors hold the array by reference, so a
// FieldRef must not outlive the record. Reads widen to int64_t, so that one comparison serves all
// element types; writes narrow back.
template <class A>
FieldRef Ref(A& arr, int width, bool perCell, bool isSigned) {
  using T = std::remove_reference_t<decltype(arr[0])>;
  return {width, perCell, isSigned, [&arr](int i) { return static_cast<int64_t>(arr[i]); },
          [&arr](int i, int64_t v) { arr[i] = static_cast<T>(v); }};
}

// The layouts as RTCM 10403 lists them.
std::vector<FieldRef> Layout(RtcmRawMsm4& m) {
  // The list order is the wire order: Build writes all values of one field before the next, so a
  // swap here would shift the bits that follow.
  return {Ref(m.RoughRng1, 8, false, false), Ref(m.RoughRng2, 10, false, false), Ref(m.PsRng, 15, true, true),
          Ref(m.PhRng, 22, true, true),      Ref(m.LkT, 4, true, false),         Ref(m.HalfAmb, 1, true, false),
          Ref(m.CNR, 6, true, false)};
}
std::vector<FieldRef> Layout(RtcmRawMsm5& m) {
  return {Ref(m.RoughRng1, 8, false, false), Ref(m.ExInfo, 4, false, false),   Ref(m.RoughRng2, 10, false, false),
          Ref(m.RoughPhRR, 14, false, true), Ref(m.PsRng, 15, true, true),     Ref(m.PhRng, 22, true, true),
          Ref(m.LkT, 4, true, false),        Ref(m.HalfAmb, 1, true, false),   Ref(m.CNR, 6, true, false),
          Ref(m.PhaRR, 15, true, true)};
}
std::vector<FieldRef> Layout(RtcmRawMsm7& m) {
  return {Ref(m.RoughRng1, 8, false, false), Ref(m.ExInfo, 4, false, false),   Ref(m.RoughRng2, 10, false, false),
          Ref(m.RoughPhRR, 14, false, true), Ref(m.PsRng, 20, true, true),     Ref(m.PhRng, 24, true, true),
          Ref(m.LkT, 10, true, false),       Ref(m.HalfAmb, 1, true, false),   Ref(m.CNR, 10, true, false),
          Ref(m.PhaRR, 15, true, true)};
}

// The n-th value of a field: its extremes (the invalid values of signed
// fields are their minimum), 0, and then pseudo-random values.
int64_t Value(const FieldRef& f, int n, std::mt19937& rng) {
  // A signed 15-bit field runs from -16384 to 16383, an unsigned 10-bit one from 0 to 1023.
  const int64_t lo = f.isSigned ? -(int64_t{1} << (f.width - 1)) : 0;
  const int64_t hi = f.isSigned ? (int64_t{1} << (f.width - 1)) - 1 : (int64_t{1} << f.width) - 1;
  // n counts the items of one field, so a field with a single item only gets its lowest value.
  switch (n % 5) {
    case 0: return lo;
    case 1: return hi;
    case 2: return 0;
    default: return lo + static_cast<int64_t>(rng() % static_cast<uint64_t>(hi - lo + 1));
  }
}

// PRNs must be 1 to 64 and signals 1 to 32, since Build shifts by 64 - p and 32 - g. Satellites
// times signals must not pass 64, the width of cellMask.
struct Shape {
  const char* name;
  std::vector<int> prns, sigs;
  uint64_t cellMask;  // SatN x SigN bits
};

// Header values mostly at the top of their bit width, such as 4095 in 12 bits; epoch is the last
// millisecond of a week, 7 x 86400000 - 1.
struct Head {
  uint16_t sta = 4095;
  uint32_t epoch = 604799999;
  bool last = true;
  uint8_t iods = 7, reserved = 0x7F, clk = 3, ext = 2, smooth = 1, interval = 7;
};

template <class M>
struct Built {
  M msg;
  std::string frame;
};

// Fills a record and writes a frame from the same inputs without calling the encoder, so that
// decoder and encoder are each measured against an independent result. The same seed gives the
// same payload.
template <class M>
Built<M> Build(uint16_t msgId, const Shape& s, const Head& h, uint32_t seed) {
  Built<M> out;
  RtcmRawMsmHeader& hd = out.msg.Header;
  hd.MsgID = msgId;
  hd.NaviSys = MsgIdNaviSys(msgId);
  hd.StaID = h.sta;
  hd.EpochT = h.epoch;
  hd.EpochEndFlag = h.last;
  hd.IODS = h.iods;
  hd.Reserved = h.reserved;
  hd.ClkSteering = h.clk;
  hd.ExternalClk = h.ext;
  hd.SmoothingType = h.smooth;
  hd.SmoothingInterval = h.interval;
  // The lowest id takes the top bit: PRN 1 is bit 63, PRN 64 is bit 0.
  for (int p : s.prns) hd.SatMask |= uint64_t{1} << (64 - p);
  for (int g : s.sigs) hd.SignalMask |= uint32_t{1} << (32 - g);
  hd.SatN = static_cast<uint8_t>(s.prns.size());
  hd.SigN = static_cast<uint8_t>(s.sigs.size());
  hd.CellMask = s.cellMask;
  hd.CellN = static_cast<uint8_t>(__builtin_popcountll(s.cellMask));

  BitWriter w;
  w.Put(msgId, 12);
  w.Put(h.sta, 12);
  w.Put(h.epoch, 30);
  // The wire bit is the reverse of EpochEndFlag: 1 says that more messages of the epoch follow.
  w.Put(h.last ? 0 : 1, 1);
  w.Put(h.iods, 3);
  w.Put(h.reserved, 7);
  w.Put(h.clk, 2);
  w.Put(h.ext, 2);
  w.Put(h.smooth, 1);
  w.Put(h.interval, 3);
  w.Put(hd.SatMask, 64);
  w.Put(hd.SignalMask, 32);
  // The mask is as wide as the grid: 12 bits for 4 satellites by 3 signals, none when either list
  // is empty.
  w.Put(s.cellMask, static_cast<int>(s.prns.size() * s.sigs.size()));
  std::mt19937 rng(seed);
  for (const FieldRef& f : Layout(out.msg)) {
    const int count = f.perCell ? hd.CellN : hd.SatN;
    for (int n = 0; n < count; ++n) {
      const int64_t v = Value(f, n, rng);
      f.set(n, v);
      f.isSigned ? w.PutSigned(v, f.width) : w.Put(static_cast<uint64_t>(v), f.width);
    }
  }
  out.frame = Frame(w.Bytes());
  return out;
}

// Grids from empty to the 64-cell limit. PayloadLengths takes the 8 x 8 shape by its index 4, so
// new shapes belong behind it.
std::vector<Shape> Shapes() {
  std::vector<Shape> s = {
      {"sparse", {1, 7, 33, 64}, {2, 15, 32}, 0b101101110111},
      {"one cell", {12}, {9}, 1},
      {"no satellites", {}, {2, 3}, 0},
      {"no signals", {5, 6}, {}, 0},
      {"8 x 8 full", {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6, 7, 8}, ~uint64_t{0}},
  };
  Shape wide{"64 satellites", {}, {24}, ~uint64_t{0}};
  for (int p = 1; p <= 64; ++p) wide.prns.push_back(p);
  s.push_back(wide);
  return s;
}

// Header mismatches are all reported, while the first payload mismatch ends the comparison. Counts
// come from want, so a wrong count in got cannot shorten the loop.
template <class M>
void ExpectSameFields(M& got, M& want) {
  const RtcmRawMsmHeader &a = got.Header, &b = want.Header;
  EXPECT_EQ(a.NaviSys, b.NaviSys);
  EXPECT_EQ(a.MsgID, b.MsgID);
  EXPECT_EQ(a.StaID, b.StaID);
  EXPECT_EQ(a.EpochT, b.EpochT);
  EXPECT_EQ(a.EpochEndFlag, b.EpochEndFlag);
  EXPECT_EQ(a.IODS, b.IODS);
  EXPECT_EQ(a.Reserved, b.Reserved);
  EXPECT_EQ(a.ClkSteering, b.ClkSteering);
  EXPECT_EQ(a.ExternalClk, b.ExternalClk);
  EXPECT_EQ(a.SmoothingType, b.SmoothingType);
  EXPECT_EQ(a.SmoothingInterval, b.SmoothingInterval);
  EXPECT_EQ(a.SatMask, b.SatMask);
  EXPECT_EQ(a.SatN, b.SatN);
  EXPECT_EQ(a.SignalMask, b.SignalMask);
  EXPECT_EQ(a.SigN, b.SigN);
  EXPECT_EQ(a.CellMask, b.CellMask);
  EXPECT_EQ(a.CellN, b.CellN);
  const std::vector<FieldRef> fa = Layout(got), fb = Layout(want);
  for (size_t k = 0; k < fa.size(); ++k) {
    const int count = fa[k].perCell ? b.CellN : b.SatN;
    for (int n = 0; n < count; ++n) ASSERT_EQ(fa[k].get(n), fb[k].get(n)) << "field " << k << " item " << n;
  }
}

// Runs six systems by six shapes, each with its own seed. type is the last digit of the message
// number, so 4 gives 1074 to 1124.
template <class M>
void CheckAllSystemsAndShapes(int type) {
  const int bases[] = {1070, 1080, 1090, 1100, 1110, 1120};
  uint32_t seed = 1;
  for (int base : bases) {
    for (const Shape& s : Shapes()) {
      const auto msgId = static_cast<uint16_t>(base + type);
      SCOPED_TRACE(std::to_string(msgId) + " " + s.name);
      Head h;
      h.last = (seed % 2) == 0;
      // The latest time a message can carry: a later one is refused.
      if (base == 1080) h.epoch = 7u << 27 | 86399999;
      Built<M> want = Build<M>(msgId, s, h, seed++);
      ASSERT_TRUE(testing::CrcOk(want.frame));

      M decoded;
      const corekit::Error err = decoded.DecodeMsm(want.frame);
      ASSERT_FALSE(err) << err.Error();
      ExpectSameFields(decoded, want.msg);

      // Encoding writes the same bytes at an offset, behind other bytes,
      // and cuts what followed.
      utils::BytesBuilder b;
      // The builder starts with 2006 bytes, more than the longest frame here needs, so filler
      // would remain if the encoder did not truncate.
      b.AppendStr("prefix");
      b.AppendStr(std::string(2000, '\xEE'));
      const int64_t bits = want.msg.EncodeMsm(b, 6);
      // EncodeMsm returns payload bits; the 6 added here is the 3-byte frame head plus the 3-byte
      // CRC, not the offset passed above.
      EXPECT_EQ((bits + 7) / 8 + 6, static_cast<int64_t>(want.frame.size()));
      EXPECT_EQ(b.Bytes().substr(0, 6), "prefix");
      EXPECT_EQ(b.Bytes().substr(6), want.frame);
      // And the decoded record encodes to the frame it came from.
      utils::BytesBuilder again;
      decoded.EncodeMsm(again, 0);
      EXPECT_EQ(again.Bytes(), want.frame);
    }
  }
}

TEST(MsmFrames, Msm4HandBuiltFramesOfEverySystem) { CheckAllSystemsAndShapes<RtcmRawMsm4>(4); }
TEST(MsmFrames, Msm5HandBuiltFramesOfEverySystem) { CheckAllSystemsAndShapes<RtcmRawMsm5>(5); }
TEST(MsmFrames, Msm7HandBuiltFramesOfEverySystem) { CheckAllSystemsAndShapes<RtcmRawMsm7>(7); }

TEST(MsmFrames, PayloadLengths) {
  const Shape one{"1x1", {3}, {2}, 1};
  const Shape cells3{"2x2 with 3 cells", {3, 5}, {2, 15}, 0b1011};
  // 169 header bits, 1 mask bit, 18 satellite bits and 48 cell bits make 236, so 30 bytes (0x1E)
  // plus 6 of framing.
  EXPECT_EQ(Build<RtcmRawMsm4>(1074, one, Head(), 1).frame.size(), 36u);
  EXPECT_EQ(Build<RtcmRawMsm4>(1074, one, Head(), 1).frame.substr(0, 3), std::string("\xD3\x00\x1E", 3));
  // 169 + 4 mask bits + 2 x 36 + 3 x 63 = 434 bits, which fill 55 bytes.
  EXPECT_EQ(Build<RtcmRawMsm5>(1075, cells3, Head(), 1).frame.size(), 55u + 6);

  RtcmRawMsm4 empty;
  empty.Header.MsgID = 1074;
  utils::BytesBuilder b;
  EXPECT_EQ(empty.EncodeMsm(b, 0), 169);
  EXPECT_EQ(b.Len(), 22 + 6);
  // An offset past the builder's end is filled with zero bytes.
  utils::BytesBuilder gap;
  empty.EncodeMsm(gap, 4);
  EXPECT_EQ(gap.Bytes().substr(0, 4), std::string(4, '\0'));
  EXPECT_EQ(gap.Bytes().substr(4), b.Bytes());

  RtcmRawMsm7 full;
  // The header alone fixes the length: 169 + 64 + 8 x 36 + 64 x 80 = 5641 bits, or 706 bytes.
  full.Header = Build<RtcmRawMsm7>(1077, Shapes()[4], Head(), 1).msg.Header;
  utils::BytesBuilder f;
  full.EncodeMsm(f, 0);
  EXPECT_EQ(f.Len(), 706 + 6);
}

// 9 satellites by 8 signals need 72 mask bits, more than the 64-bit CellMask holds. The encoder
// has to throw before it touches the builder, which is why "keep" must survive.
TEST(MsmFrames, MoreThan64CellsAreNeverEncoded) {
  RtcmRawMsm4 m4;
  RtcmRawMsm5 m5;
  RtcmRawMsm7 m7;
  RtcmRawMsm* all[] = {&m4, &m5, &m7};
  for (RtcmRawMsm* m : all) {
    RtcmRawMsmHeader& h = m->GetHeader();
    h.MsgID = 1084;
    h.SatMask = 0x1FF;
    h.SatN = 9;
    h.SignalMask = 0xFF;
    h.SigN = 8;
    utils::BytesBuilder b;
    b.AppendStr("keep");
    try {
      m->EncodeMsm(b, 4);
      ADD_FAILURE() << "encoded 72 cells";
    } catch (const std::length_error& e) {
      EXPECT_STREQ(e.what(), "[1084] number of GNSS Cell Mask(DF396) greater than 64, nsat=9, nsig=8");
    }
    EXPECT_EQ(b.Bytes(), "keep");
  }
}

}  // namespace
}  // namespace gnss
