#include "hux/plg/plgbase/flag_parse.h"

#include <gtest/gtest.h>

#include <sstream>

namespace plgbase {
namespace {

using Args = std::vector<std::string>;

TEST(OptionCatalogue, HelpUnknownOptionsAndTheListOfEveryComponent) {
  static const bool once = [] {
    AddOptions("test.one", [v = std::make_shared<std::string>()](utils::FlagSet& fs) {
      fs.StringVar(v.get(), "alpha", "a", "the first");
    });
    AddOptions("test.two", [v = std::make_shared<std::string>()](utils::FlagSet& fs) {
      fs.StringVar(v.get(), "beta", "", "the second");
    });
    return true;
  }();
  (void)once;
  EXPECT_TRUE(HelpAsked({"--alpha=1", "--help"}));
  EXPECT_TRUE(HelpAsked({"-h"}));
  EXPECT_FALSE(HelpAsked({"--", "--help"}));
  EXPECT_FALSE(HelpAsked({"--helpful"}));

  // Values are not options; each unknown name comes once; "--" ends them.
  EXPECT_EQ(UnknownOptions({"--alpha", "x", "-beta=2", "--alpah=1", "-alpah", "y", "--gamma", "--", "--late"}),
            (Args{"alpah", "gamma"}));
  EXPECT_TRUE(UnknownOptions({"-alpha=1", "value", "-"}).empty());

  std::ostringstream out;
  PrintOptions(out, "prog");
  const std::string text = out.str();
  EXPECT_EQ(text.rfind("Usage of prog:\n", 0), 0u);
  EXPECT_NE(text.find("test.one:\n  -alpha string\n    \tthe first (default \"a\")\n"), std::string::npos) << text;
  EXPECT_NE(text.find("test.two:\n  -beta string\n    \tthe second\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace plgbase
