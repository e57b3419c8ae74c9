// printf-style formatting of the system's message texts, with the verbs
// %s %d %v %q %p %x %X %o %b %c %t %e %E %f %F %g %G %% and the usual
// flags (- + # 0 blank), widths and precisions ("*" takes them from the
// argument list).
//
// Mismatches never throw; they are written into the text the way the
// messages of the original system show them: "%!d(string=abc)",
// "%!s(MISSING)", "%!(EXTRA int64=1)", "%!(NOVERB)".
// Thread-safe; RegisterValuePrinter is meant for package set-up.
#pragma once

#include <any>
#include <functional>
#include <string>
#include <string_view>
#include <typeindex>

#include "corekit/args.h"

namespace corekit {

std::string Vsprintf(std::string_view format, const Args& args);

template <class... T>
std::string Sprintf(std::string_view format, T&&... args) {
  return Vsprintf(format, MakeArgs(std::forward<T>(args)...));
}

template <class... T>
Error Errorf(std::string_view format, T&&... args) {
  return Error(Sprintf(format, std::forward<T>(args)...));
}

// The %v text of a value: integers and floats as numbers, flags as
// true/false, texts as they are, errors by their text, none as "<nil>".
std::string FormatValue(const std::any& v);

// Adds the %v / %s text of a further type (value trees, maps, times).
// name is used in mismatch texts.
using ValuePrinter = std::function<std::string(const std::any&)>;
void RegisterValuePrinter(std::type_index type, std::string name, ValuePrinter printer);

// Shortest text that reads back as the same double, in %v form
// ("0.1", "1e+06", "1.5e-07").
std::string FormatFloatShortest(double v);

}  // namespace corekit
