// The README's table of plugin types is the registry's list: a type
// registered without a line there, or a line for no registered type, fails.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>

#include "cmd/quorin/host_run.h"
#include "corekit/factory/factory.h"

namespace quorin {
namespace {

// The names in the first column of the table under "### Plugin types".
std::set<std::string> readmeTypes() {
  std::ifstream in(QUORIN_README);
  std::set<std::string> names;
  std::string line;
  bool inTable = false;
  while (std::getline(in, line)) {
    if (line.rfind("### Plugin types", 0) == 0) {
      inTable = true;
    } else if (inTable && line.rfind("#", 0) == 0) {
      break;
    } else if (inTable && line.rfind("| `", 0) == 0) {
      size_t end = line.find('`', 3);
      names.insert(line.substr(3, end - 3));
    }
  }
  return names;
}

TEST(PluginTypes, TheReadmeTableListsEveryRegisteredTypeAndNoOther) {
  SetupPackages();
  const auto names = factory::CreateFuncNames();
  const std::set<std::string> registered(names.begin(), names.end());
  const std::set<std::string> documented = readmeTypes();
  ASSERT_FALSE(documented.empty()) << "no table under \"### Plugin types\" in " << QUORIN_README;
  for (const auto& n : registered) EXPECT_TRUE(documented.count(n)) << n << " is registered but not in the README";
  for (const auto& n : documented) EXPECT_TRUE(registered.count(n)) << n << " is in the README but not registered";
}

}  // namespace
}  // namespace quorin
