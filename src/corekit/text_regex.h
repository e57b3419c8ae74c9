// Replacement by regular expression (RE2 syntax, linear time on any input).
// Thread-safe.
//
// Replacement templates: "$$" is one "$"; "$0" or "${0}" the match; "$n",
// "${n}", "$name" or "${name}" a group by number or name (empty when the
// group is absent or did not take part); a "$" followed by anything else is
// copied. "$1x" means the group "1x", not "${1}x".
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "corekit/error.h"

namespace corekit {

// Every match of expr replaced by the expanded template; ("", the compile
// error) when expr is invalid.
std::pair<std::string, Error> ReplaceReg(std::string_view text, std::string_view expr,
                                         std::string_view repl);

// Every occurrence of search, matched literally and without regard to case
// (Unicode simple case folding), replaced by the template repl; an empty
// search matches between all characters and at both ends. text unchanged
// when no pattern can be built from search.
std::string ReplaceAll(std::string_view text, std::string_view search, std::string_view repl);

}  // namespace corekit
