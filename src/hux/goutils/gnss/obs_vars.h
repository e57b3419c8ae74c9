// Carrier-phase continuity of one output stream: per system, satellite and
// signal the whole-cycle offset in metres subtracted from the phase so
// that it stays within what MSM can carry. Belongs to the thread encoding
// the stream; not synchronised.
#pragma once

#include <cstdint>
#include <vector>

namespace gnss {

class RtcmObsVars {
 public:
  RtcmObsVars() : Cp(7 * 64 * 32, 0.0) {}

  // System code 0 to 6, PRN 1 to 64, signal id 1 to 32; other indices
  // read 0 and store nothing.
  double GetCp(uint8_t sys, uint8_t prn, uint8_t sig) const;
  void SetCp(uint8_t sys, uint8_t prn, uint8_t sig, double metres);

  std::vector<double> Cp;  // [sys][prn - 1][sig - 1]

 private:
  static int index(uint8_t sys, uint8_t prn, uint8_t sig);
};

}  // namespace gnss
