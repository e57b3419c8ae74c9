// The README's table of plugin types is the registry's list: a type
// registered without a line there, or a line for no registered type, fails.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "cmd/quorin/host_run.h"
#include "cmd/quorin/readme_types_testing.h"
#include "corekit/factory/factory.h"

namespace quorin {
namespace {

TEST(PluginTypes, TheReadmeTableListsEveryRegisteredTypeAndNoOther) {
  SetupPackages();
  const auto names = factory::CreateFuncNames();
  const std::set<std::string> registered(names.begin(), names.end());
  const std::vector<std::string> table = testing::ReadmeTypes(QUORIN_README);
  const std::set<std::string> documented(table.begin(), table.end());
  ASSERT_FALSE(documented.empty()) << "no table under \"### Plugin types\" in " << QUORIN_README;
  for (const auto& n : registered) EXPECT_TRUE(documented.count(n)) << n << " is registered but not in the README";
  for (const auto& n : documented) EXPECT_TRUE(registered.count(n)) << n << " is in the README but not registered";
}

}  // namespace
}  // namespace quorin
