// One signal's values when two observation records are compared. A plain
// value; thread-safe to copy.
#pragma once

#include <cstdint>
#include <string>

namespace gnss {

struct GnssObsSign {
  uint8_t NaviSys = 0;
  uint8_t SatId = 0;
  std::string SigId;  // RINEX code
  double PsRng = 0;   // metres
  double PhRng = 0;   // cycles
  uint8_t HalfAmb = 0;
  uint16_t LkT = 0;
  double Doppler = 0;
  float Cnr = 0;  // dB-Hz

  std::string PrnId() const;
};

}  // namespace gnss
