// Readable names of C++ symbols and types for status texts and stack
// traces. Thread-safe (no state).
#pragma once

#include <string>

namespace corekit {

// The demangled form of a mangled name (a symbol, or type_info::name()),
// or the name itself when it does not demangle.
std::string Demangle(const char* mangled);

}  // namespace corekit
