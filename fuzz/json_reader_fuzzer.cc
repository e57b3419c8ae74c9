// The JSON reader on any bytes, with and without the arena and shared
// texts. What reads is written back, compact and indented, and both
// texts read again. (The trees need not be equal: the writer
// puts U+FFFD for bytes that are not UTF-8, milliseconds for date-times,
// and a float without fraction as an integer.)
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/check.h"
#include "qvsvalue/json_reader.h"
#include "qvsvalue/qv_value.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const bool arena : {false, true}) {
    auto [v, err] = qvsvalue::NewValueFromJson(text, arena, arena);
    if (err) {
      err.Error();
      continue;
    }
    std::string indented;
    v->ToJson(true, 1, false, indented);
    std::string compact;
    v->ToJson(false, 2, true, compact);
    fuzz::Check(!qvsvalue::NewValueFromJson(indented, false, false).second, "indented JSON reads back");
    fuzz::Check(!qvsvalue::NewValueFromJson(compact, false, false).second, "compact JSON reads back");
    if (arena) qvsvalue::FreeValue(v.get());
  }
  return 0;
}
