// The header every MSM observation message starts with: number, station,
// epoch time, flags and the satellite, signal and cell masks, in raw form.
// Satellite masks hold PRN p at bit 64 - p, signal masks signal id s at
// bit 32 - s; the cell mask holds SatN x SigN bits, right-aligned, the
// first cell most significant. Every mask operation recounts SatN, SigN
// or CellN. A plain value owned by its message record; not synchronised.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corekit/error.h"
#include "corekit/time.h"
#include "hux/goutils/utils/bytes_builder.h"

namespace gnss {

// Most cells one MSM message may carry (the cell mask has 64 bits).
inline constexpr int MsmMaxCells = 64;
// Header bits before the cell mask.
inline constexpr int64_t MsmHeaderBits = 169;

// The failure text of a header with more than 64 cells (message number,
// SatN, SigN).
extern const char* const MsmCellLimitText;

struct RtcmRawMsmHeader {
  uint8_t NaviSys = 0;
  uint16_t MsgID = 0;
  uint16_t StaID = 0;
  uint32_t EpochT = 0;  // the 30-bit time field as on the wire
  bool EpochEndFlag = false;  // multiple-message bit 0: last message of its epoch
  uint8_t IODS = 0;
  uint8_t Reserved = 0;
  uint8_t ClkSteering = 0;
  uint8_t ExternalClk = 0;
  uint8_t SmoothingType = 0;
  uint8_t SmoothingInterval = 0;
  uint8_t SatN = 0;
  uint64_t SatMask = 0;
  uint8_t SigN = 0;
  uint32_t SignalMask = 0;
  uint8_t CellN = 0;
  uint64_t CellMask = 0;
  uint8_t EncodeType = 0;  // packing option of the packers, never on the wire

  // SatN x SigN, the width of the cell mask.
  int CellBits() const { return SatN * SigN; }

  // Writes the header from byte off (growing the builder to off + 30 when
  // shorter); returns the bits written, 169 + SatN x SigN.
  // REQUIRES: SatN x SigN <= 64.
  int64_t Encode(utils::BytesBuilder& b, int64_t off) const;
  // The same into the start of a span of at least 30 bytes.
  int64_t EncodeTo(std::span<char> out) const;
  // Reads the header from the start of bytes; returns the header bits.
  // Errors: "BUF小于169 bits", a cell count above 64 (MsmCellLimitText),
  // "BUF小于169 + %d bits". Fields read before an error stay set.
  std::pair<int64_t, corekit::Error> Decode(std::string_view bytes);
  // Copies every field but NaviSys, Reserved and EncodeType.
  void CloneFrom(const RtcmRawMsmHeader& o);

  void SetSigMask(uint32_t mask);
  void SetSigsToMask(std::span<const uint8_t> sigs);
  void DelSigFromMask(uint8_t sig);
  void DelSigsFromMask(std::span<const uint8_t> sigs);
  // Keeps only the listed signal ids.
  void DelSigsFromMaskEx(std::span<const uint8_t> sigs);
  void SetSats(std::span<const uint8_t> prns);
  void DelSatsFromMask(std::span<const uint8_t> prns);
  // Clears PRNs max(first, 1) to last; a last of 0 or below first means 64.
  void DelSatsFromMaskEx(int first, int last);
  // The n-th (from 1) PRN present in the same range; the last one present
  // when fewer; 0 when none.
  uint8_t StatSatOn(int first, int last, int n) const;
  bool HasValue(uint8_t prn, uint8_t sig) const;
  std::vector<uint8_t> ExtractSats() const;
  std::vector<uint8_t> ExtractSigs() const;

  // GLONASS epoch time: day of week (bits 27 and up) and ms of day.
  std::pair<uint32_t, uint32_t> ExtractGloTime() const;
  void EncodeGloTime(uint32_t day, uint32_t ms);
  // The epoch time as GPS milliseconds of week and back, by system.
  void SetTOW(uint32_t tow);
  uint32_t GetTOW() const;
  // GetTOW, but a GLONASS time of day goes on the day of week that puts it
  // nearest ref (GPS ms of week): receivers often write day 0 or 7
  // (unknown) whatever the day.
  uint32_t GetTOWNear(uint32_t ref) const;
  // An error for an epoch time outside the week (for GLONASS a time of
  // day outside the day); none otherwise.
  corekit::Error EpochTimeError() const;
  corekit::Time GetGPSTime(const corekit::Time& ref) const;

  std::string PrintMask() const;
  std::string Details() const;
};

// Number of bits set.
inline int PopCount(uint64_t v) { return __builtin_popcountll(v); }
// Bit of a PRN (1 to 64) in a satellite mask, of a signal id (1 to 32) in
// a signal mask.
inline uint64_t SatBit(int prn) { return uint64_t{1} << (64 - prn); }
inline uint32_t SigBit(int sig) { return uint32_t{1} << (32 - sig); }

// The PRNs (signal ids) of a mask in ascending order; returns how many.
int MaskSats(uint64_t mask, uint8_t out[64]);
int MaskSigs(uint32_t mask, uint8_t out[32]);

}  // namespace gnss
