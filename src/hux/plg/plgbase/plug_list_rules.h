// The rules a plugin-list loader applies to each element of a list before
// the registry sees it: the definition text of an element, the disabled
// mark, named-value placeholders in the text, and whether a definition
// goes to the registry again. Thread-safe (no state of their own).
#pragma once

#include <cstdint>
#include <string>

#include "hux/MyProj/wrapper/super_value.h"

namespace plgbase {

// Objects and arrays as indented JSON (UTF-8 kept), other values their
// plain text.
std::string PlugDefText(const wrapper::SuperValue& el);

// "__plug_disable" read as an integer (default -1) whose low 8 bits are 1
// (so 257 disables too).
bool PlugDisabled(const wrapper::SuperValue& el);

// "$$name$$" (escaped for a JSON string) and "\"$$name.object$$\"" (as
// is) replaced by named values, left to right; an unknown name stays.
// Inserted text is never scanned again, and at most maxN placeholders are
// looked at, so a value holding its own placeholder cannot loop.
std::string innerReplacePlaceholder(const std::string& text, int64_t maxN = 1000);

// Whether a definition goes to the registry: its text differs from the one
// last handed over, or the registry lost the plugin of a type other than
// "NONE" (closed by other means).
bool NeedHandOver(const std::string& last, const std::string& text, const std::string& id, const std::string& type);

}  // namespace plgbase
