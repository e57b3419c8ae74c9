// Filling of placeholders: names enclosed by a left and a right delimiter.
// Thread-safe; the resolver is called on the caller's thread.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace corekit {

// Returns (value, found) for a placeholder name.
using PlaceholderResolver = std::function<std::pair<std::string, bool>(const std::string& name)>;

// Most substitutions one call makes; the rest of the text is left as it is.
inline constexpr int kMaxPlaceholderSubstitutions = 1024;

// Replaces every left+name+right whose name the resolver finds, expanding
// placeholders inside the values in turn. A value that leads back to its
// own name, directly or through other values, is not substituted (its
// placeholder stays), so self-reference cannot expand without end.
std::string ReplacePlaceholder(std::string_view text, std::string_view left, std::string_view right,
                               const PlaceholderResolver& resolve);

}  // namespace corekit
