#include "hux/goutils/utils/confined_path.h"

#include <algorithm>
#include <deque>
#include <filesystem>
#include <system_error>

#include "corekit/format.h"

namespace utils {

namespace fs = std::filesystem;

namespace {

// Hops through links before a path counts as a loop, as the kernel does.
constexpr int kMaxLinkHops = 40;

// The absolute path with every link on the way followed, dangling ones
// too, so that no step of it can lead anywhere else when it is opened or
// made. Below the first missing step nothing can be a link; a ".." there
// would need that step to exist, so it is refused.
std::pair<fs::path, bool> Resolved(const fs::path& start) {
  std::deque<fs::path> steps(start.begin(), start.end());
  fs::path out = "/";
  bool missing = false;
  int hops = 0;
  while (!steps.empty()) {
    const fs::path step = steps.front();
    steps.pop_front();
    if (step.empty() || step == "/" || step == ".") continue;
    if (step == "..") {
      if (missing) return {{}, false};
      out = out.parent_path();
      continue;
    }
    fs::path next = out / step;
    std::error_code ec;
    const fs::file_status st = missing ? fs::file_status(fs::file_type::not_found) : fs::symlink_status(next, ec);
    if (st.type() == fs::file_type::symlink) {
      if (++hops > kMaxLinkHops) return {{}, false};
      const fs::path target = fs::read_symlink(next, ec);
      if (ec) return {{}, false};
      if (target.is_absolute()) out = "/";
      steps.insert(steps.begin(), target.begin(), target.end());
      continue;
    }
    if (ec && ec != std::errc::no_such_file_or_directory) return {{}, false};
    missing = missing || !fs::exists(st);
    out = std::move(next);
  }
  return {out, true};
}

}  // namespace

std::pair<ConfinedPath, corekit::Error> ConfinePath(std::string_view home, std::string_view name) {
  auto refused = [&] { return std::pair{ConfinedPath{}, corekit::Errorf("文件名[%s]超出了允许的目录", name)}; };
  if (home.empty() || name.empty() || name.front() == '/' || name.back() == '/' ||
      name.find('\0') != std::string_view::npos) {
    return refused();
  }
  const fs::path asked(name);
  if (std::any_of(asked.begin(), asked.end(), [](const fs::path& step) { return step == ".."; })) return refused();
  std::error_code ec;
  const fs::path absHome = fs::absolute(fs::path(home), ec);
  if (ec) return refused();
  auto [root, rok] = Resolved(absHome);
  auto [path, pok] = Resolved(absHome / asked);
  if (!rok || !pok) return refused();
  auto [r, p] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
  if (r != root.end() || p == path.end()) return refused();
  return {ConfinedPath{root.string(), path.string(), path.lexically_relative(root).generic_string()}, {}};
}

}  // namespace utils
