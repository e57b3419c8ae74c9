#include "pkg/vrsregion/region_id.h"

#include <gtest/gtest.h>

namespace vrsregion {
namespace {

TEST(SafeRegionID, OnlyTheCharactersOfARegionIdPass) {
  struct {
    const char* id;
    bool ok;
  } rows[] = {
      {"r1", true},    {"2", true},           {"WH_east-2.v3", true}, {"", false},        {"..", false},
      {"a..b", false}, {"r1&token=x", false}, {"%2e%2e%2f", false},   {"../list", false}, {"r1/..", false},
      {"r1?x", false}, {"r1#x", false},       {"r 1", false},         {"r1\n", false},    {"区域1", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.id);
    EXPECT_EQ(SafeRegionID(row.id), row.ok);
  }
  EXPECT_TRUE(SafeRegionID(std::string(kMaxRegionIDBytes, 'r')));
  EXPECT_FALSE(SafeRegionID(std::string(kMaxRegionIDBytes + 1, 'r')));
}

}  // namespace
}  // namespace vrsregion
