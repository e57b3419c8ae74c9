// Topic levels of the wildcard hub: "/"-separated; in a pattern "+" matches
// any one level (the empty one too) and "#" the level it stands on and all
// after it. Thread-safe (no state).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace subpub {

using RouteLevels = std::vector<std::string>;

// "" gives one empty level; "a//b" gives a, "", b.
RouteLevels SplitRoute(std::string_view text);

bool MatchRoute(const RouteLevels& pattern, const RouteLevels& topic);

}  // namespace subpub
