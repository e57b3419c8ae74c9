// The duration readers on any text. A text of the standard form gives
// the same duration whichever reader takes it.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "corekit/duration.h"
#include "fuzz/check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::optional<corekit::Duration> standard = corekit::ParseStandardDuration(text);
  const corekit::Duration any = corekit::ParseDuration(text);
  if (standard) fuzz::Check(any == *standard, "a standard duration text reads the same either way");
  corekit::ParseDurationEx(text, -1);
  return 0;
}
