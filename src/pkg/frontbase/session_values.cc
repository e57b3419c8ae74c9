#include "pkg/frontbase/session_values.h"

#include "corekit/format.h"
#include "corekit/text_filter.h"

namespace frontbase {
namespace {

constexpr std::string_view kTrimQ = "trimq.";

}  // namespace

std::string FillTemplate(std::string_view templ, const ValueLookup& lookup) {
  return RenderTemplate(templ, lookup, false, false);
}

std::string RenderTemplate(std::string_view templ, const ValueLookup& lookup, bool trimq, bool stopAtEmpty) {
  std::string out;
  out.reserve(templ.size());
  size_t i = 0;
  while (i < templ.size()) {
    const size_t open = templ.find("{{", i);
    if (open == std::string_view::npos) break;
    const size_t close = templ.find("}}", open + 2);
    if (close == std::string_view::npos) break;
    const std::string name(templ.substr(open + 2, close - open - 2));
    if (name.empty() && stopAtEmpty) break;
    const size_t end = close + 2;
    if (trimq && name.starts_with(kTrimQ)) {
      const bool quoted = open > i && templ[open - 1] == '"' && end < templ.size() && templ[end] == '"';
      std::optional<std::string> v;
      if (quoted) v = lookup(name.substr(kTrimQ.size()));
      if (v) {
        out.append(templ.substr(i, open - 1 - i));
        out.append(*v);
        i = end + 1;
      } else {
        out.append(templ.substr(i, end - i));
        i = end;
      }
      continue;
    }
    if (auto v = lookup(name)) {
      out.append(templ.substr(i, open - i));
      out.append(*v);
    } else {
      out.append(templ.substr(i, end - i));
    }
    i = end;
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

}  // namespace frontbase
