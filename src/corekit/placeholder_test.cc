#include "corekit/placeholder.h"

#include <gtest/gtest.h>

#include <map>

namespace corekit {
namespace {

PlaceholderResolver FromMap(std::map<std::string, std::string> values, int* calls = nullptr) {
  return [values = std::move(values), calls](const std::string& name) {
    if (calls) ++*calls;
    auto it = values.find(name);
    if (it == values.end()) return std::make_pair(std::string(), false);
    return std::make_pair(it->second, true);
  };
}

TEST(Placeholder, ReplacesAndExpandsValuesInTurn) {
  struct Case {
    const char* name;
    const char* text;
    std::map<std::string, std::string> values;
    const char* want;
  } cases[] = {
      {"nested", "{x}", {{"x", "{y}"}, {"y", "1"}}, "1"},
      {"unknown", "a{x}b", {}, "a{x}b"},
      {"every occurrence", "{a}-{a}", {{"a", "1"}}, "1-1"},
      {"unknown before known", "{u}{a}{u}", {{"a", "1"}}, "{u}1{u}"},
      {"name found again later", "{a} {b}", {{"a", "1"}, {"b", "{a}"}}, "1 1"},
      {"empty pair stops", "{}{a}", {{"a", "1"}}, "{}{a}"},
      {"empty value", "x{a}y", {{"a", ""}}, "xy"},
      {"self", "<{x}>", {{"x", "a{x}"}}, "<{x}>"},
      {"self twice", "{x}", {{"x", "{x}{x}"}}, "{x}"},
      {"cycle through others", "{x}", {{"x", "{y}"}, {"y", "{z}"}, {"z", "{x}"}}, "{z}"},
      {"cycle beside a plain value", "{x} {k}", {{"x", "{y}"}, {"y", "{x}"}, {"k", "v"}}, "{y} v"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReplacePlaceholder(c.text, "{", "}", FromMap(c.values)), c.want);
  }
}

TEST(Placeholder, MultiByteDelimiters) {
  auto resolve = FromMap({{"root", "/opt/q"}, {"log", "$$root$$/log"}});
  EXPECT_EQ(ReplacePlaceholder("dir=$$log$$ $$none$$", "$$", "$$", resolve), "dir=/opt/q/log $$none$$");
}

// A resolver that makes up a new name each time cannot be caught as a
// cycle; the cap ends the expansion.
TEST(Placeholder, SubstitutionsAreCapped) {
  int calls = 0;
  PlaceholderResolver endless = [&calls](const std::string& name) {
    ++calls;
    return std::make_pair("{" + name + "a}", true);
  };
  std::string out = ReplacePlaceholder("{a}", "{", "}", endless);
  EXPECT_EQ(calls, kMaxPlaceholderSubstitutions);
  EXPECT_EQ(out, "{" + std::string(kMaxPlaceholderSubstitutions + 1, 'a') + "}");
}

}  // namespace
}  // namespace corekit
