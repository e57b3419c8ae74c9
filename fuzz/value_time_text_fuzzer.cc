// The readers of the time texts value nodes hold, on any text.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "qvsvalue/time_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const auto& t : {qvsvalue::ParseDateTimeText(text), qvsvalue::ParseTimeText(text)}) {
    if (t) t->String();
  }
  return 0;
}
