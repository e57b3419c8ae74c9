// The gateway's templates: "{{name}}" placeholders rendered in one pass
// from a lookup whose values come already escaped. A "trimq." name
// between double quotes takes the quotes with it (a quoted placeholder of
// a JSON template can become a bare number), and an empty placeholder
// ends the rendering. What a replacement inserted is never searched
// again, so a rover's text cannot pull other values in.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "pkg/frontbase/session_values.h"

namespace corsplusgw {

using frontbase::EscapeFunc;
using frontbase::ValueLookup;

// Anything whose values the session's templates can name.
class KeyValueGetter {
 public:
  virtual ~KeyValueGetter() = default;
  // The value escaped with esc, none when the name is not known.
  virtual std::optional<std::string> GetKeyValue(const std::string& name, const EscapeFunc& esc) = 0;
};

// trimq false: the "trimq." form is not special (stream settings and raw
// request texts).
std::string ReplacePlaceholderEx(std::string_view templ, const ValueLookup& lookup, bool trimq = true);

// Tried in order; the first that finds the name answers.
ValueLookup ChainLookup(ValueLookup first, ValueLookup second);

}  // namespace corsplusgw
