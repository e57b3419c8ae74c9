// The YObs model's signal: its own code table and carrier band types by
// MSM signal id, and the one-signal record its walks and lookups hand out.
// Tables are constant (thread-safe); a signal record belongs to one thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace gnss {

// Two-character code of MSM signal id sig: "00" for id 0, "NN" for a
// system outside 1 to 6, empty for an id without an entry. SBAS reads the
// GPS table.
std::string_view YObsSigID2Code(uint8_t sys, uint8_t sig);

// Band type of a signal for GetWaveLength; 0 when unlisted. Galileo E5a
// and E5b signals get the types 51 and 52 (see GnssYObs::GetPhRngAsMeter).
uint8_t YObsSigId2SigType(uint8_t sys, uint8_t sig);

struct YObsSignal {
  uint8_t NaviSys = 0;
  uint8_t SatId = 0;   // PRN
  uint8_t SigId = 0;   // MSM signal id 1 to 32; 0: none
  std::string SigCode;  // cached GetSignalCode
  double PsV = 0;
  double PhV = 0;
  double Doppler = 0;
  float Cnr = 0;
  int64_t LkT = 0;  // ms
  uint8_t LLI = 0;
  uint8_t HalfAmb = 0;

  // Clears the code, values, PRN, id and LLI; NaviSys, LkT and HalfAmb
  // stay.
  void Reset();
  // Pseudorange and phase both set.
  bool IsValid() const { return PsV != 0 && PhV != 0; }
  // The code of the system's table, cached once known; empty (and not
  // cached) for a system without a table.
  std::string GetSignalCode();
  std::string GetPrnCode() const;
  uint8_t GetSignType() const { return YObsSigId2SigType(NaviSys, SigId); }
};

}  // namespace gnss
