// Content types by file-name extension (a built-in table). Thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace httpserver {

// The type of an extension such as ".html" (case-insensitive); the empty
// text when the table has none.
std::string TypeByExtension(std::string_view ext);

}  // namespace httpserver
