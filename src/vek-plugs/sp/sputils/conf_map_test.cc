/*
 * Checks SV2ConfMap row by row: JSON text is parsed, added to a starting map and compared with the
 * whole map expected.
 */
#include "vek-plugs/sp/sputils/conf_map.h"

#include <gtest/gtest.h>

namespace sputils {
namespace {

wrapper::SuperValue Parse(const std::string& json) {
  auto [sv, err] = wrapper::NewSVFromBuf(json);
  EXPECT_FALSE(err) << json;
  return sv;
}

TEST(SV2ConfMapTest, ValuesBecomeConnectionMaps) {
  // A starting entry no row overwrites, which shows that conversion adds to the map instead of
  // replacing it.
  const corekit::StrMap kept{{"keep", "me"}};
  struct Row {
    const char* name;
    std::string json;
    corekit::StrMap start;
    corekit::StrMap want;
  } rows[] = {
      {"members win over url", R"({"url":"a=1&b=2","b":3})", {}, {{"a", "1"}, {"b", "3"}, {"url", "a=1&b=2"}}},
      {"nested as its JSON text", R"({"x":{"k":1},"y":"t"})", kept, {{"x", Parse(R"({"k":1})").String()}, {"y", "t"}, {"keep", "me"}}},
      {"string is URL-form", R"("a=1&b=2")", kept, {{"a", "1"}, {"b", "2"}, {"keep", "me"}}},
      {"array leaves the map", R"([1,2])", kept, kept},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(SV2ConfMap(Parse(row.json), row.start), row.want);
  }
  // An empty SuperValue is not made from JSON text, so it is checked apart from the rows.
  EXPECT_EQ(SV2ConfMap(wrapper::SuperValue(), kept), kept);
}

}  // namespace
}  // namespace sputils
