/*
 * Turns a system number plus a satellite id or signal slot into text. Short lists of slot and code
 * pairs are expanded at compile time into one 32-entry array per system, so a lookup at run time
 * is a range check and an index. The per-system functions and the general one read the same
 * arrays, the general one choosing by system number. The views handed out point at string literals
 * and so stay valid for the whole run.
 */
#include "hux/goutils/gnss/gnss_sv_codes.h"

#include <array>

#include "corekit/format.h"
#include "hux/goutils/gnss/navi_sys.h"

namespace gnss {
namespace {

using SlotCodes = std::array<std::string_view, 32>;

// One row of a sparse table. MakeCodes uses slot as an index without testing it, so it has to be 1
// to 32; as the tables are constexpr, a row outside that range stops the build.
struct SlotCode {
  uint8_t slot;
  std::string_view code;
};

template <size_t N>
constexpr SlotCodes MakeCodes(const SlotCode (&rows)[N]) {
  SlotCodes t{};
  // Slot 1 goes to index 0, so the BeiDou row {26, "1S"} fills t[25]. Slots without a row keep the
  // empty view, and if a slot were listed twice the later row would win.
  for (const SlotCode& r : rows) t[r.slot - 1] = r.code;
  return t;
}

constexpr SlotCode kBds[] = {
    {1, "2I"},  {2, "2Q"},  {3, "2X"},  {4, "6I"},  {5, "6Q"},  {6, "6X"},  {7, "7I"},
    {8, "7Q"},  {9, "7X"},  {10, "5D"}, {11, "5P"}, {12, "5X"}, {13, "7D"}, {14, "7P"},
    {15, "7Z"}, {16, "8D"}, {17, "8P"}, {18, "8X"}, {19, "6D"}, {20, "6P"}, {21, "6Z"},
    {26, "1S"}, {27, "1L"}, {28, "1Z"}, {29, "1D"}, {30, "1P"}, {31, "1X"}};
constexpr SlotCode kGlo[] = {{1, "1C"},  {2, "1P"},  {3, "4A"},  {4, "4B"},  {5, "4X"},
                             {11, "2C"}, {12, "2P"}, {13, "6A"}, {14, "6B"}, {15, "6X"},
                             {21, "3I"}, {22, "3Q"}, {23, "3X"}};
constexpr SlotCode kGal[] = {
    {1, "1A"},  {2, "1B"},  {3, "1C"},  {4, "1X"},  {5, "1Z"},  {6, "5I"},  {7, "5Q"},
    {8, "5X"},  {9, "7I"},  {10, "7Q"}, {11, "7X"}, {12, "8I"}, {13, "8Q"}, {14, "8X"},
    {21, "6A"}, {22, "6B"}, {23, "6C"}, {24, "6X"}, {25, "6Z"}};
constexpr SlotCode kQzs[] = {
    {1, "1C"},  {2, "1E"},  {3, "1S"},  {4, "1L"},  {5, "1X"},  {6, "1Z"},  {7, "1B"},
    {12, "2S"}, {13, "2L"}, {14, "2X"}, {21, "5I"}, {22, "5Q"}, {23, "5X"}, {24, "5D"},
    {25, "5P"}, {26, "5Z"}, {27, "6D"}, {28, "6P"}, {29, "6X"}, {30, "6E"}, {31, "6Z"}};
constexpr SlotCode kGps[] = {
    {1, "1C"},  {2, "1S"},  {3, "1L"},  {4, "1X"},  {5, "1P"},  {6, "1W"},  {7, "1Y"},
    {8, "1M"},  {9, "1N"},  {11, "2C"}, {12, "2W"}, {13, "2L"}, {14, "2X"}, {15, "2P"},
    {16, "2S"}, {17, "2Y"}, {18, "2M"}, {19, "2N"}, {21, "5I"}, {22, "5Q"}, {23, "5X"}};
constexpr SlotCode kSbs[] = {{1, "1C"}, {21, "5I"}, {22, "5Q"}, {23, "5X"}};
constexpr SlotCode kW[] = {{1, "1I"}, {2, "1Q"}, {4, "5I"}, {5, "5Q"}};

constexpr SlotCodes kBdsCodes = MakeCodes(kBds);
constexpr SlotCodes kGloCodes = MakeCodes(kGlo);
constexpr SlotCodes kGalCodes = MakeCodes(kGal);
constexpr SlotCodes kQzsCodes = MakeCodes(kQzs);
constexpr SlotCodes kGpsCodes = MakeCodes(kGps);
constexpr SlotCodes kSbsCodes = MakeCodes(kSbs);
constexpr SlotCodes kWCodes = MakeCodes(kW);

// The range test guards the subtraction: slot 0 would otherwise become index -1. Slots 0 and 33
// upwards give the same empty view as a gap in the table.
std::string_view Lookup(const SlotCodes& t, uint8_t slot) {
  return slot >= 1 && slot <= 32 ? t[slot - 1] : std::string_view();
}

}  // namespace

std::string GetGnssSvPrnCode(uint8_t sys, uint16_t satId) {
  // NaviSysLetters is indexed by the system number itself, so the range has to be tested first.
  if (sys < NaviSysBDS || sys > NaviSysW) return "";
  return corekit::Sprintf("%s%02d", NaviSysLetters[sys], satId);
}

std::string_view GnssSvBDSSigId2Code(uint8_t slot) { return Lookup(kBdsCodes, slot); }
std::string_view GnssSvGpsSigId2Code(uint8_t slot) { return Lookup(kGpsCodes, slot); }
std::string_view GnssSvGalSigId2Code(uint8_t slot) { return Lookup(kGalCodes, slot); }
std::string_view GnssSvQzssSigId2Code(uint8_t slot) { return Lookup(kQzsCodes, slot); }

std::string_view GnssSvSigId2Code(uint8_t sys, uint8_t slot) {
  switch (sys) {
    case NaviSysBDS: return GnssSvBDSSigId2Code(slot);
    case NaviSysGLO: return Lookup(kGloCodes, slot);
    case NaviSysGAL: return GnssSvGalSigId2Code(slot);
    case NaviSysQZS: return GnssSvQzssSigId2Code(slot);
    case NaviSysGPS: return GnssSvGpsSigId2Code(slot);
    case NaviSysSBS: return Lookup(kSbsCodes, slot);
    case NaviSysW: return Lookup(kWCodes, slot);
    default: return {};
  }
}

}  // namespace gnss
