#include "hux/goutils/utils/flag_set.h"

#include <gtest/gtest.h>

#include <sstream>

#include "corekit/catch_panic.h"

namespace utils {
namespace {

// A component's view of the shared command line: one set, one option.
struct Component {
  explicit Component(ErrorHandling mode) : set("flag-parse", mode) {
    set.SetOutput(&out);
    set.StringVar(&cmdAddr, "cmd-addr", "def", "cmd-addr=:8081");
  }
  corekit::Error Parse(std::vector<std::string> args) { return set.Parse(args); }
  FlagSet set;
  std::ostringstream out;
  std::string cmdAddr;
};

TEST(FlagSet, TolerantSetReadsOnlyItsOwnOptions) {
  struct Row {
    const char* name;
    std::vector<std::string> args;
    std::string want;
    std::vector<std::string> rest;
  };
  std::vector<Row> rows = {
      {"others skipped", {"-config-file=app.json", "-cmd-addr=:8080", "-apptype=2"}, ":8080", {}},
      {"separate values stop", {"-config-file", "app.json", "-cmd-addr", ":8080"}, "def",
       {"app.json", "-cmd-addr", ":8080"}},
      {"two dashes", {"--cmd-addr=x"}, "x", {}},
      {"next argument as value", {"-cmd-addr", "-x"}, "-x", {}},
      {"explicit empty", {"-cmd-addr="}, "", {}},
      {"value with equals", {"-cmd-addr=a=b"}, "a=b", {}},
      {"last wins", {"-cmd-addr=1", "-cmd-addr=2"}, "2", {}},
      {"missing value skipped", {"-cmd-addr"}, "def", {}},
      {"bad syntax skipped", {"---x", "-=y", "-cmd-addr=z"}, "z", {}},
      {"double dash ends", {"--", "-cmd-addr=z"}, "def", {"-cmd-addr=z"}},
      {"lone dash ends", {"-", "-cmd-addr=z"}, "def", {"-", "-cmd-addr=z"}},
      {"non option ends", {"run", "-cmd-addr=z"}, "def", {"run", "-cmd-addr=z"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Component c(SkipOnError);
    EXPECT_FALSE(c.Parse(row.args));
    EXPECT_EQ(c.cmdAddr, row.want);
    EXPECT_EQ(c.set.Args(), row.rest);
    EXPECT_EQ(c.out.str(), "") << "a tolerant set writes nothing";
    EXPECT_TRUE(c.set.Parsed());
  }
}

TEST(FlagSet, ErrorsInContinueMode) {
  struct Row {
    std::vector<std::string> args;
    std::string err;
  };
  std::string usage = "Usage of flag-parse:\n  -cmd-addr string\n    \tcmd-addr=:8081 (default \"def\")\n";
  for (const auto& row : std::vector<Row>{{{"-x"}, "flag provided but not defined: -x"},
                                          {{"-cmd-addr"}, "flag needs an argument: -cmd-addr"},
                                          {{"---x"}, "bad flag syntax: ---x"}}) {
    SCOPED_TRACE(row.err);
    Component c(ContinueOnError);
    EXPECT_EQ(c.Parse(row.args).Error(), row.err);
    EXPECT_EQ(c.out.str(), row.err + "\n" + usage);
  }
  Component help(ContinueOnError);
  EXPECT_TRUE(help.Parse({"-help"}) == ErrHelp());
  EXPECT_EQ(help.out.str(), usage);
}

TEST(FlagSet, HelpInTolerantModePrintsUsageAndGoesOn) {
  Component c(SkipOnError);
  EXPECT_FALSE(c.Parse({"-h", "-cmd-addr=y"}));
  EXPECT_EQ(c.cmdAddr, "y");
  EXPECT_EQ(c.out.str().rfind("Usage of flag-parse:\n", 0), 0u);
}

TEST(FlagSet, OtherModes) {
  EXPECT_EXIT(Component(ExitOnError).Parse({"-h"}), testing::ExitedWithCode(0), "");
  EXPECT_EXIT(
      {
        Component c(ExitOnError);
        c.set.SetOutput(nullptr);
        c.Parse({"-x"});
      },
      testing::ExitedWithCode(2), "flag provided but not defined: -x\nUsage of flag-parse:");
  Component p(PanicOnError);
  EXPECT_THROW(p.Parse({"-x"}), corekit::Panic);
  Component other(7);
  EXPECT_FALSE(other.Parse({"-x", "-cmd-addr=v"}));
  EXPECT_EQ(other.cmdAddr, "v");
  EXPECT_EQ(other.out.str().rfind("flag provided but not defined: -x\n", 0), 0u);
}

class Verbose : public boolFlag {
 public:
  corekit::Error Set(const std::string& text) override {
    if (text != "true" && text != "false") return corekit::NewError("parse error");
    on = text == "true";
    return corekit::Error();
  }
  std::string String() const override { return on ? "true" : "false"; }
  std::string ZeroString() const override { return "false"; }
  bool IsBoolFlag() const override { return true; }
  bool on = false;
};

class Level : public Value {
 public:
  corekit::Error Set(const std::string& text) override {
    level = text;
    return corekit::Error();
  }
  std::string String() const override { return level; }
  std::string level = "info";
};

TEST(FlagSet, SwitchesNeverTakeTheNextArgument) {
  FlagSet set("s", ContinueOnError);
  std::ostringstream out;
  set.SetOutput(&out);
  auto v = std::make_shared<Verbose>();
  set.Var(v, "v", "verbose");
  EXPECT_FALSE(set.Parse({"-v", "rest"}));
  EXPECT_TRUE(v->on);
  EXPECT_EQ(set.Args(), std::vector<std::string>{"rest"});
  EXPECT_EQ(set.Parse({"-v=maybe"}).Error(), "invalid boolean value \"maybe\" for -v: parse error");
  EXPECT_FALSE(set.Parse({"-v=false"}));
  EXPECT_FALSE(v->on);
  EXPECT_EQ(set.Actual().count("v"), 1u);
}

TEST(FlagSet, UsageBlocks) {
  FlagSet set("blocks", ContinueOnError);
  std::ostringstream out;
  set.SetOutput(&out);
  std::string config, named;
  set.StringVar(&config, "config-file", "", "config-file=app.config.json");
  set.StringVar(&named, "uuidfile", "x", "a `path` to read\nsecond line");
  set.Var(std::make_shared<Verbose>(), "v", "verbose");
  set.Var(std::make_shared<Level>(), "level", "log level");
  set.PrintDefaults();
  EXPECT_EQ(out.str(),
            "  -config-file string\n    \tconfig-file=app.config.json\n"
            "  -level value\n    \tlog level (default info)\n"
            "  -uuidfile path\n    \ta path to read\n    \tsecond line (default \"x\")\n"
            "  -v\tverbose\n");
  EXPECT_EQ(UnquoteUsage(Flag{"v", "verbose", std::make_shared<Verbose>(), "false"}),
            std::make_pair(std::string(), std::string("verbose")));
}

TEST(FlagSet, RedefinitionFails) {
  std::ostringstream out;
  std::string a;
  for (std::string name : {"set", ""}) {
    FlagSet set(name, ContinueOnError);
    set.SetOutput(&out);
    set.StringVar(&a, "a", "", "");
    std::string want = name.empty() ? "flag redefined: a" : "set flag redefined: a";
    try {
      set.StringVar(&a, "a", "", "");
      ADD_FAILURE() << "no failure";
    } catch (const corekit::Panic& p) {
      EXPECT_EQ(std::string(p.what()), want);
    }
  }
  EXPECT_EQ(out.str(), "set flag redefined: a\nflag redefined: a\n");
}

TEST(FlagSet, TryFlagParseSkipsTheTestRunnersOwnOptions) {
  // This process's command line holds googletest's options, not ours.
  std::string addr;
  std::string setName;
  testing::internal::CaptureStderr();
  TryFlagParse([&](FlagSet& set) {
    set.StringVar(&addr, "cmd-addr", "unset", "");
    set.VisitAll([&](const Flag& f) { setName += f.Name; });
  });
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(addr, "unset");
  EXPECT_EQ(setName, "cmd-addr");
}

TEST(FlagSet, ProcessWideSetUsesTheReplaceablePrinter) {
  std::ostringstream out;
  CommandLine().SetOutput(&out);
  CommandLine().Parse({});
  std::string got;
  SetUsage([&] { got = "custom"; });
  CommandLine().Usage();
  EXPECT_EQ(got, "custom");
  SetUsage(nullptr);
  CommandLine().Usage();
  EXPECT_EQ(out.str().rfind("Usage of ", 0), 0u);
  CommandLine().SetOutput(nullptr);
}

}  // namespace
}  // namespace utils
