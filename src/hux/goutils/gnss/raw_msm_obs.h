// One satellite system's observations of one epoch in MSM units: a header
// and 64 satellite slots (slot PRN - 1), filled from decoded MSM messages
// or by the epoch converter and cut into MSM messages by the packers. The
// set owns the records in its slots and takes them from (and gives them
// back to) the process-wide record pool. A satellite is in the set when
// its slot holds a record with a nonzero Satid. Not synchronised: a set
// belongs to the thread of its stream.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "corekit/error.h"
#include "corekit/time.h"
#include "hux/goutils/gnss/raw_obs_header.h"
#include "hux/goutils/gnss/raw_obs_sat.h"
#include "hux/goutils/utils/bytes_builder.h"

namespace gnss {

class GnssYObs;
class RtcmObsVars;
class RtcmRawMsm;

// Satellites and signals chosen for one MSM message.
struct MsmPack {
  uint32_t SigMask = 0;
  int SigN = 0;
  uint8_t LastId = 0;
  std::vector<uint8_t> Sats;
};

class RtcmRawMsmObs {
 public:
  RtcmRawMsmObs() = default;
  ~RtcmRawMsmObs();  // gives the records back to the pool
  RtcmRawMsmObs(const RtcmRawMsmObs&) = delete;
  RtcmRawMsmObs& operator=(const RtcmRawMsmObs&) = delete;

  RtcmRawObsHeader Header;
  std::array<std::unique_ptr<RtcmRawObsSat>, 64> SatObs;

  bool IsValid() const { return Header.NaviSys != 0; }
  // The slot's record, taken from the pool when the slot is empty; the
  // caller sets Satid. nullptr for a PRN outside 1 to 64.
  RtcmRawObsSat* CheckGetSatObs(uint8_t prn);
  // The slot's record or nullptr.
  RtcmRawObsSat* GetSatObs(uint8_t prn) const;
  // The record of a satellite in the set, else nullptr.
  const RtcmRawObsSat* InSet(int prn) const;
  void ResetObs(uint8_t prn);
  // System 0; records cleared but kept in their slots.
  void Reset();
  // System 0; records cleared and given back to the pool.
  void Clean();
  // Clears PRNs start to end: start 0 means 1; end 0, below start or
  // above 64 means 64.
  void DelSats(int start, int end);
  // Clears each listed PRN; values outside 1 to 64 are ignored.
  void DelSatsEx(std::span<const uint8_t> prns);

  std::vector<uint8_t> ExtractSats() const;
  int GetSatsN() const;
  // Signals present on any satellite (bit 32 - id).
  uint32_t ExtractSignMask() const;
  int GetCellN() const;
  // The signals of sigMask present on any satellite of satMask.
  uint32_t MakeSigMask(uint64_t satMask, uint32_t sigMask) const;
  // (cell count, cell mask) of the satellites and signals of the masks, in
  // MSM layout.
  std::pair<int, uint64_t> ExtractCellMask(uint64_t satMask, uint32_t sigMask) const;

  // The satellites from PRN start (to a nonzero end, at most max when not
  // 0) that fit one message of 64 cells with their present signals of the
  // white list (empty: all) and the fixed signals. A satellite none of
  // whose signals passes is taken all the same.
  MsmPack ExtractMsmPack(int start, int end, int max, std::span<const uint8_t> whiteList,
                         std::span<const uint8_t> fixed) const;
  // The same choosing signals by filter(PRN, id) and skipping satellites
  // none of whose signals passes.
  MsmPack ExtractMsmPackEx(int start, int end, int max,
                           const std::function<bool(uint8_t prn, uint8_t sig)>& filter) const;
  // The last PRN a first message of at most 64 cells can hold; 0 when empty.
  uint8_t GetEndPrn() const;
  bool ExistsObs(int start) const;
  int ExistsCount(uint64_t satMask, uint32_t sigMask, int start, int end) const;

  // Adds cycles to the phase of signal sig wherever it has both ranges.
  void PhaseCheckShift(uint8_t sig, double cycles);
  // Fills signal a from signal b where a lacks a pseudorange (phase plus
  // cycles); with clear, empties b on every satellite.
  void MergeSig(uint8_t a, uint8_t b, bool clear, double cycles);
  std::string SetLockTV(uint16_t v);
  corekit::Time GetMsgTime(const corekit::Time& ref) const;

  void WriteString(utils::BytesBuilder& b) const;
  std::string Print() const;
  void WriteDetailWithRaw(utils::BytesBuilder& b) const;
  std::string PrintWithRaw() const;
  // Compares each satellite with the other set's record of its slot (an
  // empty one when missing) until cb returns false; returns the last result.
  bool Compare(const RtcmRawMsmObs& other,
               const std::function<bool(const GnssObsSign&, const GnssObsSign&)>& cb) const;

  // Takes the header information and the cells of a decoded message.
  void CopyFromMsm(RtcmRawMsm& msg);

  // Takes one YObs satellite into the set of its system. The rough range
  // is the satellite's, or when 0 the one of its first pseudorange;
  // without one it fails. Each slot whose pseudorange lies within 292 m
  // of it is stored with its phase (whole-cycle offsets of vars when
  // given, the slot's LLI read and written), CNR, LLI and lock-time
  // indicator: DF407 for msmType 7, else DF402. A satellite without PRN
  // adds nothing.
  corekit::Error CopyFromYObs(GnssYObs& obs, RtcmObsVars* vars, uint8_t msmType = 4);
};

}  // namespace gnss
