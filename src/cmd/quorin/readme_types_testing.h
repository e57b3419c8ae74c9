// The README's table of plugin types, which a test keeps equal to the
// registry: the list of every registered type for tests that need it
// without linking the host.
#pragma once

#include <fstream>
#include <string>
#include <vector>

namespace quorin::testing {

// The names in the first column of the table under "### Plugin types".
inline std::vector<std::string> ReadmeTypes(const char* readme) {
  std::ifstream in(readme);
  std::vector<std::string> names;
  std::string line;
  bool inTable = false;
  while (std::getline(in, line)) {
    if (line.rfind("### Plugin types", 0) == 0) {
      inTable = true;
    } else if (inTable && line.rfind("#", 0) == 0) {
      break;
    } else if (inTable && line.rfind("| `", 0) == 0) {
      size_t end = line.find('`', 3);
      names.push_back(line.substr(3, end - 3));
    }
  }
  return names;
}

}  // namespace quorin::testing
