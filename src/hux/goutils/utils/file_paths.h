// Path texts and the program's own paths. "/" and the backslash both count
// as separators where a function says so. Thread-safe.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "corekit/files.h"

namespace utils {

// The package's path separator.
inline constexpr std::string_view PathDelimiter = "/";

// Backslashes become "/", then the directory part, cleaned; "." without one.
using corekit::ExtractFilePath;
// The last element; "." for empty text, "/" when only separators remain.
using corekit::PathBase;
// PathBase, then DeleteFileNameExt.
using corekit::ExtractFileNameWithOutPathAndExt;
inline std::string ExtractFileName(std::string_view path) { return PathBase(path); }

// (directory part with its trailing separator, file name), split at the
// last "/" or backslash; a path holding any backslash gets its directory
// part written with backslashes only; without separator ("", path).
std::pair<std::string, std::string> Split2PathAndFileName(std::string_view path);

// The path without the text from the last "." after the last "/".
std::string DeleteFileNameExt(std::string_view path);

// Directory part + prefix + name without extension + suffix + extension.
std::string FileNameAddfix(std::string_view path, std::string_view prefix, std::string_view suffix);

// PathBase of the program path.
std::string GetExecuteFileName();
// The absolute directory of the program path; "" when it cannot be built.
using corekit::GetCurrentDirectory;
using corekit::GetExecuteFileDirectory;
// The working directory followed by PathDelimiter; "" when unreadable.
std::string GetCurrentWorkingPath();

}  // namespace utils
