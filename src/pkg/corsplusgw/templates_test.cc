#include "pkg/corsplusgw/templates.h"

#include <gtest/gtest.h>

#include <map>

namespace corsplusgw {
namespace {

ValueLookup from(std::map<std::string, std::string> m) {
  return [m = std::move(m)](const std::string& n) -> std::optional<std::string> {
    auto it = m.find(n);
    if (it == m.end()) return std::nullopt;
    return it->second;
  };
}

TEST(ReplacePlaceholderEx, Cases) {
  const ValueLookup look = from({{"user", "{{user}}"}, {"sid", "S1"}, {"recvBytes", "42"}});
  struct Case {
    const char* templ;
    const char* want;
  } cases[] = {
      // A value is never searched again, so a user named "{{user}}" stays one.
      {"u={{user}}&s={{sid}}", "u={{user}}&s=S1"},
      {"{{sid}}-{{sid}}", "S1-S1"},
      {"a={{nothing}}&s={{sid}}", "a={{nothing}}&s=S1"},
      {R"({"n":"{{trimq.recvBytes}}"})", R"({"n":42})"},
      {R"({"n":{{trimq.recvBytes}}})", R"({"n":{{trimq.recvBytes}}})"},
      {R"({"n":"{{trimq.none}}"})", R"({"n":"{{trimq.none}}"})"},
      // Rendering ends at an empty placeholder.
      {"{{sid}}{{}}{{sid}}", "S1{{}}{{sid}}"},
      {"{{sid", "{{sid"},
  };
  for (const auto& c : cases) EXPECT_EQ(ReplacePlaceholderEx(c.templ, look), c.want) << c.templ;
  EXPECT_EQ(ReplacePlaceholderEx(R"("{{trimq.recvBytes}}")", look, false), R"("{{trimq.recvBytes}}")");
}

TEST(ReplacePlaceholderEx, UrlEscapedUserKeepsTheLoginTextWhole) {
  const ValueLookup look = [](const std::string& n) -> std::optional<std::string> {
    if (n == "user") return frontbase::EscapeUrl("a&pass=x");
    return std::nullopt;
  };
  EXPECT_EQ(ReplacePlaceholderEx("user={{user}}&pass={{pass}}", look), "user=a%26pass%3Dx&pass={{pass}}");
}

}  // namespace
}  // namespace corsplusgw
