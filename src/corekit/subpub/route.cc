#include "corekit/subpub/route.h"

namespace subpub {

RouteLevels SplitRoute(std::string_view text) {
  RouteLevels out;
  for (size_t pos = 0;;) {
    size_t slash = text.find('/', pos);
    out.emplace_back(text.substr(pos, slash - pos));
    if (slash == std::string_view::npos) return out;
    pos = slash + 1;
  }
}

bool MatchRoute(const RouteLevels& pattern, const RouteLevels& topic) {
  for (size_t i = 0;; i++) {
    if (i == pattern.size()) return i == topic.size();
    if (pattern[i] == "#") return true;
    if (i == topic.size()) return false;
    if (pattern[i] != "+" && pattern[i] != topic[i]) return false;
  }
}

}  // namespace subpub
