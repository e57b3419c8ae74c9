#include "hux/goutils/utils/confined_path.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "corekit/format.h"

namespace utils {

namespace fs = std::filesystem;

std::pair<ConfinedPath, corekit::Error> ConfinePath(std::string_view home, std::string_view name) {
  auto refused = [&] { return std::pair{ConfinedPath{}, corekit::Errorf("文件名[%s]超出了允许的目录", name)}; };
  if (home.empty() || name.empty() || name.front() == '/' || name.back() == '/' ||
      name.find('\0') != std::string_view::npos) {
    return refused();
  }
  std::error_code ec;
  fs::path root = fs::weakly_canonical(fs::absolute(fs::path(home), ec), ec);
  if (ec) return refused();
  if (!root.has_filename()) root = root.parent_path();  // a home not made yet keeps its "/"
  // Links that exist are followed; what does not exist yet is normalised.
  const fs::path path = fs::weakly_canonical(root / fs::path(name), ec);
  if (ec) return refused();
  auto [r, p] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
  if (r != root.end() || p == path.end() || !path.has_filename()) return refused();
  return {ConfinedPath{root.string(), path.string(), path.lexically_relative(root).generic_string()}, {}};
}

}  // namespace utils
