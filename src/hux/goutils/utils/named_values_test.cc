#include "hux/goutils/utils/named_values.h"

#include <gtest/gtest.h>

#include "corekit/format.h"
#include "hux/goutils/utils/placeholder_values.h"

namespace utils {
namespace {

class NamedValuesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterFactoryVar("x", "1");
    RegisterFactoryVar("y", 2);
  }
  void TearDown() override {
    for (const char* n : {"x", "y", "f", "self", "ping", "pong"}) UnRegisterFactoryVar(n);
  }
};

TEST_F(NamedValuesTest, PlaceholdersAreFilledFromNamedValues) {
  int calls = 0;
  RegisterFactoryVarFunc("f", [&](const std::any&, const corekit::Args&) { return std::any(int64_t{++calls}); });
  struct Case {
    const char* text;
    const char* want;
  } cases[] = {
      {"a=$$x$$,b=$$y$$", "a=1,b=2"},
      {"$$nope$$-$$x$$", "$$nope$$-1"},
      {"$$x$$+$$x$$", "1+1"},
      {"$$x$$$$$$$$y$$", "1$$$$$$y$$"},
      {"$$f$$", "1"},
      {"$$f$$", "2"},
      {"plain", "plain"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ReplacePlaceholder(c.text, "$$", "$$"), c.want);
  }
}

// A value that contains its own placeholder, directly or through another
// value, is left unexpanded instead of looping.
TEST_F(NamedValuesTest, SelfReferencingValuesDoNotLoop) {
  RegisterFactoryVar("self", "<$$self$$>");
  RegisterFactoryVar("ping", "a$$pong$$");
  RegisterFactoryVar("pong", "b$$ping$$");
  EXPECT_EQ(ReplacePlaceholder("$$self$$", "$$", "$$"), "$$self$$");
  EXPECT_EQ(ReplacePlaceholder("$$ping$$|$$x$$", "$$", "$$"), "a$$pong$$|1");
}

TEST_F(NamedValuesTest, OwnDelimitersAndLookup) {
  auto lookup = [](const std::string& name) {
    return name == "sid" ? std::pair{true, std::any(std::string("42"))} : std::pair{false, std::any()};
  };
  EXPECT_EQ(ReplacePlaceholderFunc("sid={{sid}}&u={{user}}", "{{", "}}", lookup), "sid=42&u={{user}}");
}

TEST_F(NamedValuesTest, InvokeAndNames) {
  auto [found, v] = InvokeFactoryVarFunc("never");
  EXPECT_FALSE(found);
  EXPECT_FALSE(v.has_value());
  std::tie(found, v) = InvokeFactoryVarFunc(std::string("y"));
  EXPECT_TRUE(found);
  EXPECT_EQ(std::any_cast<int64_t>(v), 2);

  corekit::Args seen;
  RegisterFactoryVarFunc("f", [&](const std::any& sender, const corekit::Args& args) {
    seen = args;
    return sender;
  });
  std::tie(found, v) = InvokeFactoryVarFunc("f", std::string("me"), corekit::MakeArgs(1, 2));
  EXPECT_EQ(std::any_cast<std::string>(v), "me");
  EXPECT_EQ(seen.size(), 2u);

  EXPECT_EQ(VarToStr(int64_t{12}), "12");
  EXPECT_EQ(VarToStr(std::string("")), "");
  RegisterFactoryVar(int64_t{5}, "five");
  EXPECT_EQ(std::any_cast<std::string>(factory::GetVar("5")), "five");
  UnRegisterFactoryVar(5);
  EXPECT_FALSE(factory::GetVar("5").has_value());
}

TEST_F(NamedValuesTest, RangeFiltersSortsAndStops) {
  RegisterFactoryVarFunc("f", [](const std::any&, const corekit::Args&) { return std::any(std::string("fn")); });
  std::vector<std::string> seen;
  auto mine = [](const std::string& name, const std::any&) { return name == "x" || name == "y" || name == "f"; };
  RangeFactoryVarsFuncEx(
      1, mine, [](const std::string& a, const std::any&, const std::string& b, const std::any&) { return a < b; },
      [&](const std::string& name, const std::any& value) {
        seen.push_back(name + "=" + corekit::FormatValue(value));
        return true;
      });
  EXPECT_EQ(seen, (std::vector<std::string>{"f=fn", "x=1", "y=2"}));
  seen.clear();
  RangeFactoryVarsFuncEx(0, mine, nullptr, [&](const std::string& name, const std::any&) {
    seen.push_back(name);
    return false;
  });
  EXPECT_EQ(seen.size(), 1u);
}

}  // namespace
}  // namespace utils
