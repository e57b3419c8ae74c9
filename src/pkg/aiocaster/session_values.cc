#include "pkg/aiocaster/session_values.h"

#include "corekit/format.h"
#include "corekit/text_filter.h"

namespace aiocaster {

std::string FillTemplate(std::string_view templ, const ValueLookup& lookup) {
  std::string out;
  out.reserve(templ.size());
  size_t i = 0;
  while (i < templ.size()) {
    const size_t open = templ.find("{{", i);
    if (open == std::string_view::npos) break;
    const size_t close = templ.find("}}", open + 2);
    if (close == std::string_view::npos) break;
    out.append(templ.substr(i, open - i));
    const std::string name(templ.substr(open + 2, close - open - 2));
    if (auto v = lookup(name)) {
      out.append(*v);
    } else {
      out.append(templ.substr(open, close + 2 - open));
    }
    i = close + 2;
  }
  out.append(templ.substr(i));
  return out;
}

std::string EscapeUrl(std::string_view v) {
  std::string out;
  out.reserve(v.size());
  for (char c : v) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F || c == '%' || c == '&' || c == '+' || c == '=' || c == '?') {
      out += corekit::Sprintf("%%%02X", b);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::string EscapeJson(std::string_view v) { return corekit::EscapeJsonStrSimple(v); }

std::string NoEscape(std::string_view v) { return std::string(v); }

std::string TimeString(const corekit::Time& t) {
  if (t.IsZero()) return "";
  const auto f = t.Fields();
  return corekit::Sprintf("%02d%02d%02d", f.hour, f.minute, f.second);
}

}  // namespace aiocaster
