// Satellite-system codes, their letters, the MSM message-number ranges and
// satellite (PRN) texts. Constant tables; thread-safe.
#pragma once

#include <climits>
#include <cstdint>
#include <string>
#include <string_view>

namespace gnss {

inline constexpr uint8_t NaviSysNone = 0;
inline constexpr uint8_t NaviSysBDS = 1;
inline constexpr uint8_t NaviSysGLO = 2;
inline constexpr uint8_t NaviSysGAL = 3;
inline constexpr uint8_t NaviSysQZS = 4;
inline constexpr uint8_t NaviSysGPS = 5;
inline constexpr uint8_t NaviSysSBS = 6;
inline constexpr uint8_t NaviSysW = 7;  // a seventh code without MSM messages

// Number of codes with an MSM range and a raw-epoch slot (0 to 6).
inline constexpr int NaviSysSlots = 7;

// "_", "C", "R", "E", "J", "G", "S", "W" by code.
extern const std::string_view NaviSysLetters[8];
// The letter of a code; "_" for a code above 7.
std::string_view NaviSysLetter(uint8_t sys);

// The system of an MSM message number (1071-1077 GPS, 1081-1087 GLONASS,
// 1091-1097 Galileo, 1101-1107 SBAS, 1111-1117 QZSS, 1121-1127 BeiDou);
// 0 for every other number.
uint8_t MsgIdNaviSys(int64_t msgId);

// "G01", "C67", "S20" ...: the PRN text of a satellite, "GNN"-style for a
// PRN outside the system's range, "NNN" for a code without PRN texts.
std::string GetPrnStrCode(uint8_t prn, uint8_t sys);

// GLONASS frequency channel of slot 1 to 24; false outside.
bool GloChannel(uint8_t slot, int* k);
// A GLONASS frequency channel (-7 to 6) that is not known.
inline constexpr int8_t NoGloChannel = INT8_MIN;

}  // namespace gnss
