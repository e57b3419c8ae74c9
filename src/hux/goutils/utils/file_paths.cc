#include "hux/goutils/utils/file_paths.h"

#include <unistd.h>

#include <climits>

namespace utils {

std::pair<std::string, std::string> Split2PathAndFileName(std::string_view path) {
  size_t sep = path.find_last_of("/\\");
  if (sep == std::string_view::npos) return {std::string(), std::string(path)};
  std::string dir(path.substr(0, sep + 1));
  if (path.find('\\') != std::string_view::npos) {
    for (char& c : dir) {
      if (c == '/') c = '\\';
    }
  }
  return {dir, std::string(path.substr(sep + 1))};
}

std::string DeleteFileNameExt(std::string_view path) {
  size_t dot = path.rfind('.');
  size_t slash = path.rfind('/');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return std::string(path);
  return std::string(path.substr(0, dot));
}

std::string FileNameAddfix(std::string_view path, std::string_view prefix, std::string_view suffix) {
  auto [dir, name] = Split2PathAndFileName(path);
  std::string stem = DeleteFileNameExt(name);
  return dir + std::string(prefix) + stem + std::string(suffix) + name.substr(stem.size());
}

std::string GetExecuteFileName() {
  const auto& args = corekit::ProcessArgs();
  return PathBase(args.empty() ? std::string_view() : std::string_view(args[0]));
}

std::string GetCurrentWorkingPath() {
  char buf[PATH_MAX];
  if (::getcwd(buf, sizeof buf) == nullptr) return std::string();
  return std::string(buf) + std::string(PathDelimiter);
}

}  // namespace utils
