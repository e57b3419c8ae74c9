// Satellite and signal names of the observation epoch model: PRN codes and
// the two-character observation codes of each system's signal slots (1 to
// 32; a slot is not an MSM signal id). Constant tables; thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace gnss {

// The system letter and the id in at least two digits ("G05", "C120",
// "W03"); empty for a system code outside 1 to 7.
std::string GetGnssSvPrnCode(uint8_t sys, uint16_t satId);

// Observation code of a slot; empty for a slot without an entry, a slot
// outside 1 to 32 or a system without codes.
std::string_view GnssSvSigId2Code(uint8_t sys, uint8_t slot);
std::string_view GnssSvBDSSigId2Code(uint8_t slot);
std::string_view GnssSvGpsSigId2Code(uint8_t slot);
std::string_view GnssSvGalSigId2Code(uint8_t slot);
std::string_view GnssSvQzssSigId2Code(uint8_t slot);

}  // namespace gnss
