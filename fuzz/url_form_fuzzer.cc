// URL-form texts: unescaping any text, and reading any text as a form.
// Both escapings of any bytes unescape back to them, and a form written
// from what was read reads back to the same entries.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "corekit/strmap.h"
#include "corekit/url_form.h"
#include "fuzz/check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  corekit::QueryUnescape(text);
  fuzz::Check(corekit::QueryUnescape(corekit::QueryEscape(text)) == text, "query escaping unescapes back");
  fuzz::Check(corekit::QueryUnescape(corekit::UrlEncode0(text)) == text, "minimal escaping unescapes back");

  corekit::StrMap form;
  form.URLFormDecode(text);
  corekit::StrMap back;
  back.URLFormDecode(form.URLFormEncode());
  fuzz::Check(back == form, "a written form reads back to its entries");
  back.clear();
  back.URLFormDecode(form.URLEncode0());
  fuzz::Check(back == form, "a minimally escaped form reads back to its entries");
  return 0;
}
