// Files that a request or a fetched document names: the one check every
// such name passes before anything is opened, read or written. The name
// may not step up (".."); it is taken below a configured home with every
// symbolic link of the whole path resolved, dangling ones included, so a
// link inside the home that leads out is outside; no home means no such
// file at all. Thread-safe.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "corekit/error.h"

namespace utils {

struct ConfinedPath {
  std::string home;      // the resolved home
  std::string full;      // the resolved absolute path
  std::string relative;  // full below home, "/"-separated
};

// The path of name below home; the file need not exist. Fails with
// "文件名[name]超出了允许的目录" for an empty home or name, an absolute name, a
// name ending in "/", a NUL, a ".." step, a loop of links, or a path that
// resolves to home itself or anywhere outside it.
std::pair<ConfinedPath, corekit::Error> ConfinePath(std::string_view home, std::string_view name);

}  // namespace utils
