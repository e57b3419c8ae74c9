/*
 * Builds the source-table reply in one string and maps frame names to codes by case-insensitive
 * comparison.
 */
#include "hux/goutils/gnss/source_table.h"

#include "corekit/clock.h"
#include "corekit/format.h"
#include "hux/goutils/utils/text_case.h"

namespace gnss {

const std::string_view FrameNames[5] = {"UNKOWN", "CGCS2000", "WGS84", "ITRF2008", "ITRF2014"};

std::string BuildSourceTableTextWithDate(std::string_view body, std::string_view server) {
  const corekit::CivilFields t = corekit::Now().Local().Fields();
  std::string out = "SOURCETABLE 200 OK\r\n";
  out += corekit::Sprintf("Server: %s\r\n", server);
  out += corekit::Sprintf("Date: %.4d/%.2d/%.2d %.2d:%.2d:%.2d \r\n", t.year, t.month, t.day, t.hour, t.minute,
                          t.second);
  out += "Content-Type: text/plain; charset=UTF-8\r\n";
  constexpr std::string_view end = "ENDSOURCETABLE";
  // For the 9-byte body "STR;abc\r\n" this is 9 + 14 = 23; the blank line that closes the head is
  // not counted.
  out += corekit::Sprintf("Content-Length: %d\r\n", body.size() + end.size());
  out += "Connection: close\r\n\r\n";
  out += body;
  out += end;
  return out;
}

uint8_t ItrfText2Flag(std::string_view name) {
  if (utils::CompareIgnoreCase(name, "itrf2008") == 0) return FrameITRF2008;
  if (utils::CompareIgnoreCase(name, "wgs84") == 0) return FrameWGS84;
  if (utils::CompareIgnoreCase(name, "itrf2014") == 0) return FrameITRF2014;
  // Reached by "cgcs2000" itself, an empty name or one with stray spaces, so the caller cannot
  // tell an unknown name from CGCS2000.
  return FrameCGCS2000;
}

}  // namespace gnss
