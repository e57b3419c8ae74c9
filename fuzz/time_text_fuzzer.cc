// The time-text readers on any text. The first byte picks the zone (UTC,
// local, or a fixed offset within a day either way); the rest is read whole, and
// also split at its first line feed into a layout and a text. A time that
// reads is written back in the layout and as file-name and status texts.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "corekit/time.h"
#include "corekit/time_layout.h"
#include "corekit/time_text.h"

namespace {

corekit::Zone PickZone(uint8_t b) {
  if (b < 0x40) return corekit::Zone::UTC();
  if (b < 0x80) return corekit::Zone::Local();
  return corekit::Zone::Fixed("FZT", (static_cast<int32_t>(b) - 0xC0) * 1320);
}

void WriteBack(const corekit::Time& t, std::string_view layout) {
  corekit::FormatTime(t, layout);
  corekit::ParseTimeFmt(layout, t);
  corekit::DateTimeString(t);
  corekit::DateTimeIDString(t);
  corekit::DayOfYear(t);
  t.String();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const corekit::Zone zone = PickZone(data[0]);
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const corekit::Time def;
  WriteBack(corekit::TryStrToTime(text, zone, def), text);
  const size_t nl = text.find('\n');
  if (nl == std::string_view::npos) return 0;
  const std::string_view layout = text.substr(0, nl);
  const std::string_view value = text.substr(nl + 1);
  if (const std::optional<corekit::Time> t = corekit::ParseTime(layout, value, zone)) WriteBack(*t, layout);
  corekit::StrToTimeDef(value, layout, zone, def);
  return 0;
}
