#include "hux/goutils/utils/pass_show.h"

#include <gtest/gtest.h>

namespace utils {
namespace {

TEST(PassShow, MaskingModesRevealNothing) {
  struct Case {
    const char* text;
    int64_t mode;
    const char* want;
  } cases[] = {
      {"secret12", 0, "secret12"},  {"secret12", 1, "********"}, {"abcd", 1, "********"},
      {"a", 1, "********"},         {"", 1, ""},                 {"secret12", -1, "********"},
      {"secret12", 2, "********"},  {"", 2, "********"},         {"a-much-longer-secret", 1, "********"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " mode " + std::to_string(c.mode));
    EXPECT_EQ(PassForShow(c.text, c.mode), c.want);
  }
}

}  // namespace
}  // namespace utils
