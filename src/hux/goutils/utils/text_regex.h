// Replacement by regular expression (linear-time syntax without back
// references). Thread-safe (no state).
//
// Replacement templates: "$$" is one "$"; "$name" or "${name}" the group of
// that name or number ("$0" the whole match), empty when there is none.
#pragma once

#include "corekit/text_regex.h"

namespace utils {

// ReplaceReg(text, pattern, replacement): (every match replaced, no error),
// or ("", the compile error).
using corekit::ReplaceReg;

// ReplaceAll(text, old, replacement): every occurrence of old, matched
// literally and without regard to case, replaced; the text unchanged when
// no pattern can be built.
using corekit::ReplaceAll;

}  // namespace utils
