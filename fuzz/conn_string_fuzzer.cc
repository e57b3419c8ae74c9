// The connection-text reader on any text, into fresh and filled records.
// The host is what follows the last at sign before the first slash after
// the scheme, so it never holds either.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "corekit/conn_string.h"
#include "fuzz/check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  corekit::ConnString c = corekit::ParseConnString(text);
  fuzz::Check(c.Host.find_first_of("@/") == std::string_view::npos, "the host holds no at sign or slash");
  c.Parse(text.substr(text.size() / 2));
  return 0;
}
