// Filling placeholders in configuration texts: names enclosed by a start
// and an end delimiter (every caller of ReplacePlaceholder passes "$$" for
// both) are replaced by the text of their values. A name without a value
// keeps its placeholder; "$$$$" (an empty name) ends the scan; a value
// that leads back to its own name stays unexpanded, and at most
// corekit::kMaxPlaceholderSubstitutions replacements are made, so
// self-referencing values cannot loop. Thread-safe.
#pragma once

#include <any>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace utils {

// (found, value) of a placeholder name.
using PlaceholderLookup = std::function<std::pair<bool, std::any>(const std::string& name)>;

std::string ReplacePlaceholderFunc(std::string_view text, std::string_view start, std::string_view end,
                                   const PlaceholderLookup& lookup);

// Values from the factory's named values (value functions are called).
std::string ReplacePlaceholder(std::string_view text, std::string_view start, std::string_view end);

}  // namespace utils
