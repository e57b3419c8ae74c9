/*
 * Fills the named-value placeholders in the text of a list element and answers a loader's
 * questions about that element, as plain functions of their arguments, the named values and the
 * registry.
 */
#include "hux/plg/plgbase/plug_list_rules.h"

#include "hux/goutils/utils/convert.h"
#include "hux/goutils/utils/named_values.h"
#include "hux/goutils/utils/text_escape.h"
#include "hux/plg/plgbase/registry.h"

namespace plgbase {

std::string PlugDefText(const wrapper::SuperValue& el) {
  return el.IsObject() || el.IsArray() ? el.AsJSONBytesEx(false, true) : el.String();
}

bool PlugDisabled(const wrapper::SuperValue& el) { return static_cast<int8_t>(el.AsInt64("__plug_disable", -1)) == 1; }

std::string innerReplacePlaceholder(const std::string& text, int64_t maxN) {
  std::string out;
  size_t pos = 0;
  for (int64_t n = 0; n < maxN; n++) {
    const size_t b = text.find("$$", pos);
    if (b == std::string::npos) break;
    const size_t e = text.find("$$", b + 2);
    // An unclosed mark or an empty name ($$$$) ends the whole scan, so placeholders after it stay
    // as they are too.
    if (e == std::string::npos || e == b + 2) break;
    const std::string inner = text.substr(b + 2, e - b - 2);
    const bool object = inner.size() > 6 && inner.ends_with(".object");
    auto [found, v] = utils::InvokeFactoryVarFunc(object ? inner.substr(0, inner.size() - 7) : inner);
    if (!found) {
      out.append(text, pos, e + 2 - pos);
      pos = e + 2;
      continue;
    }
    const std::string value = utils::GetStrValue(v, "");
    // The quotes go with the placeholder: in "$$o.object$$" at pos 0, b is 1 and pos moves on to e
    // + 3. b > pos keeps the opening quote within text not yet copied.
    if (object && b > pos && text[b - 1] == '"' && e + 2 < text.size() && text[e + 2] == '"') {
      out.append(text, pos, b - 1 - pos);
      out += value;
      pos = e + 3;
    } else {
      out.append(text, pos, b - pos);
      out += object ? value : utils::EscapeJsonStrSimple(value);
      pos = e + 2;
    }
  }
  out.append(text, pos, std::string::npos);
  return out;
}

bool NeedHandOver(const std::string& last, const std::string& text, const std::string& id, const std::string& type) {
  // The registry is asked only when the text is unchanged.
  return last != text || (type != "NONE" && !FindPlug(id));
}

}  // namespace plgbase
