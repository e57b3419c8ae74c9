// The YAML reader on any text, into a counted node and into an arena's
// root; what reads is written out as JSON.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "qvsvalue/qv_value.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const bool arena : {false, true}) {
    qvsvalue::NodeRef v = arena ? qvsvalue::NewCacheValue(qvsvalue::kObject) : qvsvalue::NewValue(qvsvalue::kObject);
    if (corekit::Error err = v->LoadFromYaml(text)) {
      err.Error();
    } else {
      std::string out;
      v->ToJson(true, 2, true, out);
    }
    if (arena) qvsvalue::FreeValue(v.get());
  }
  return 0;
}
