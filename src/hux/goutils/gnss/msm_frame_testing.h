// Test helper: MSM4, MSM5 and MSM7 frames with chosen field values, every
// cell present, written field by field with the test bit writer and none
// of the package's encoders.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hux/goutils/gnss/frame_writer_testing.h"

namespace gnss::testing {

struct MsmSatFields {
  uint8_t prn = 1;
  uint64_t rough1 = 70;  // DF397, whole ms
  uint64_t exInfo = 0;   // MSM5, MSM7
  uint64_t rough2 = 0;   // DF398
  int64_t roughRate = 0;  // DF399, MSM5, MSM7
};

struct MsmCellFields {
  int64_t ps = 0, ph = 0;
  uint64_t lock = 0, half = 0, cnr = 40;
  int64_t rate = 0;  // DF404, MSM5, MSM7
};

struct MsmFrameFields {
  uint16_t msgId = 1077;
  uint32_t epochT = 0;  // the 30-bit field as on the wire
  bool last = true;
  std::vector<MsmSatFields> sats;  // PRNs ascending
  std::vector<uint8_t> sigs = {2};  // ids ascending
  MsmCellFields cell;  // the values of every cell
};

// A GLONASS epoch time field: day of week and milliseconds of day.
inline uint32_t GloEpochT(uint32_t day, uint32_t ms) { return day << 27 | ms; }

inline std::string MsmFrame(const MsmFrameFields& f) {
  const int type = f.msgId % 10;
  const bool ext = type != 4;
  const bool fine7 = type == 7;
  uint64_t satMask = 0;
  uint32_t sigMask = 0;
  for (const MsmSatFields& s : f.sats) satMask |= uint64_t{1} << (64 - s.prn);
  for (uint8_t g : f.sigs) sigMask |= uint32_t{1} << (32 - g);
  const int cells = static_cast<int>(f.sats.size() * f.sigs.size());
  BitWriter w;
  w.Put(f.msgId, 12);
  w.Put(1, 12);  // station
  w.Put(f.epochT, 30);
  w.Put(f.last ? 0 : 1, 1);
  w.Put(0, 3 + 7 + 2 + 2 + 1 + 3);
  w.Put(satMask, 64);
  w.Put(sigMask, 32);
  w.Put(cells == 64 ? ~uint64_t{0} : (uint64_t{1} << cells) - 1, cells);
  for (const MsmSatFields& s : f.sats) w.Put(s.rough1, 8);
  if (ext) {
    for (const MsmSatFields& s : f.sats) w.Put(s.exInfo, 4);
  }
  for (const MsmSatFields& s : f.sats) w.Put(s.rough2, 10);
  if (ext) {
    for (const MsmSatFields& s : f.sats) w.PutSigned(s.roughRate, 14);
  }
  const MsmCellFields& c = f.cell;
  const auto each = [&](auto put) {
    for (int n = 0; n < cells; ++n) put();
  };
  each([&] { w.PutSigned(c.ps, fine7 ? 20 : 15); });
  each([&] { w.PutSigned(c.ph, fine7 ? 24 : 22); });
  each([&] { w.Put(c.lock, fine7 ? 10 : 4); });
  each([&] { w.Put(c.half, 1); });
  each([&] { w.Put(c.cnr, fine7 ? 10 : 6); });
  if (ext) each([&] { w.PutSigned(c.rate, 15); });
  return Frame(w.Bytes());
}

}  // namespace gnss::testing
