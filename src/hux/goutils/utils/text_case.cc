#include "hux/goutils/utils/text_case.h"

#include <locale.h>
#include <wctype.h>

#include "hux/goutils/utils/utf8_rune.h"

namespace utils {

namespace {

// The process locale may be "C", whose tables know only ASCII letters.
locale_t UnicodeCtype() {
  static const locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
  return loc;
}

std::string Lower(std::string_view text) {
  const locale_t loc = UnicodeCtype();
  std::string out;
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) {
    const Rune r = DecodeRune(text.substr(pos));
    char32_t c = r.code;
    if (c < 0x80) {
      if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
    } else if (loc != locale_t{}) {
      c = static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), loc));
    }
    corekit::AppendRune(out, c);
    pos += r.size;
  }
  return out;
}

}  // namespace

int64_t StrIndexIgnoreCase(std::string_view text, const std::vector<std::string>& list) {
  const std::string want = Lower(text);
  for (size_t i = 0; i < list.size(); ++i) {
    if (Lower(list[i]) == want) return static_cast<int64_t>(i);
  }
  return -1;
}

int CompareIgnoreCase(std::string_view a, std::string_view b) {
  const int c = Lower(a).compare(Lower(b));
  return c == 0 ? 0 : (c < 0 ? -1 : 1);
}

}  // namespace utils
