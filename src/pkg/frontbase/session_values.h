// Templates of the front end: "{{name}}" placeholders filled in one pass
// (a value is never searched for placeholders again, so a rover's text
// cannot pull other values in), and the escape functions of the values.
// No state; thread-safe.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "corekit/time.h"

namespace frontbase {

// The value of a name, none when unknown.
using ValueLookup = std::function<std::optional<std::string>(const std::string& name)>;
using EscapeFunc = std::function<std::string(std::string_view)>;

// Every "{{name}}" whose name lookup knows, replaced by its value; unknown
// names stay as written.
std::string FillTemplate(std::string_view templ, const ValueLookup& lookup);
// FillTemplate, and with trimq a "trimq." name between double quotes takes
// the quotes with it (a quoted placeholder of a JSON template can become a
// bare number); with stopAtEmpty an empty placeholder ends the rendering.
std::string RenderTemplate(std::string_view templ, const ValueLookup& lookup, bool trimq, bool stopAtEmpty);

// For URL-form texts: control bytes and "%", "&", "+", "=", "?" as "%XX".
std::string EscapeUrl(std::string_view v);
// For JSON string texts.
std::string EscapeJson(std::string_view v);
// For values taken whole.
std::string NoEscape(std::string_view v);

// "hhmiss" in the time's own zone; "" for the zero time.
std::string TimeString(const corekit::Time& t);

}  // namespace frontbase
