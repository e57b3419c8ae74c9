// gnss::GnssSVSignal: one signal of one satellite of an observation epoch,
// in physical units. A plain value; one thread at a time.
#pragma once

#include <cstdint>
#include <string>

namespace gnss {

// Lock time standing for the open top step of the MSM4/MSM5 indicator.
inline constexpr int64_t LockTimeTop = 0x80001;

struct GnssSVSignal {
  uint8_t NaviSys = 0;
  uint16_t SatId = 0;   // 0: no satellite
  uint8_t SigId = 0;    // slot 1 to 32; 0: no slot
  std::string SigCode;  // observation code, filled on first request
  double PsV = 0;       // pseudorange, m; 0: none
  double PhV = 0;       // carrier phase, cycles; 0: none
  double Doppler = 0;   // Hz; 0: none
  float Cnr = 0;        // dB-Hz
  int64_t LkT = 0;      // lock time, ms
  uint8_t LLI = 0;      // loss of lock, 1 when set
  uint8_t HalfAmb = 0;  // half-cycle ambiguity, 1 when set

  // Clears the record for reuse; NaviSys, LkT and HalfAmb are kept.
  void Reset();
  // Both pseudorange and phase present.
  bool IsValid() const { return PsV != 0 && PhV != 0; }
  // SigCode, looked up from the slot (and kept) while it is empty.
  const std::string& GetSignalCode();
  // RINEX loss-of-lock value 0 to 3: 1 for LLI 1, plus 2 for HalfAmb 1.
  int GetRnxLLI() const;
  // That value as a digit, a blank for 0.
  std::string GetRnxLLIStr() const;
  std::string GetPrnCode() const;
};

}  // namespace gnss
