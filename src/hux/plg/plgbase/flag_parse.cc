#include "hux/plg/plgbase/flag_parse.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <set>
#include <utility>

#include "corekit/files.h"
#include "corekit/immortal.h"

namespace plgbase {
namespace {

struct Override {
  std::mutex mu;
  std::optional<std::vector<std::string>> args;  // guarded by mu
};

Override& TestArgs() {
  static Override& o = corekit::Immortal<Override>();
  return o;
}

struct Catalogue {
  std::mutex mu;
  std::vector<std::pair<std::string, std::function<void(utils::FlagSet&)>>> components;  // guarded by mu
};

Catalogue& Options() {
  static Catalogue& c = corekit::Immortal<Catalogue>();
  return c;
}

// The option name of an argument ("--a=1" -> "a"); empty for values,
// "-" and "--".
std::string optionName(const std::string& arg) {
  if (arg.size() < 2 || arg[0] != '-') return {};
  std::string name = arg.substr(arg[1] == '-' ? 2 : 1);
  return name.substr(0, name.find('='));
}

}  // namespace

std::vector<std::string> CommandArguments() {
  {
    std::lock_guard lock(TestArgs().mu);
    if (TestArgs().args) return *TestArgs().args;
  }
  const auto& argv = corekit::ProcessArgs();
  return argv.size() > 1 ? std::vector<std::string>(argv.begin() + 1, argv.end()) : std::vector<std::string>();
}

void TryFlagParse(const std::function<void(utils::FlagSet&)>& declare) {
  utils::FlagSet set("flag-parse", utils::SkipOnError);
  declare(set);
  set.Parse(CommandArguments());
}

void AddOptions(const std::string& component, std::function<void(utils::FlagSet&)> declare) {
  std::lock_guard lock(Options().mu);
  Options().components.emplace_back(component, std::move(declare));
}

bool HelpAsked(const std::vector<std::string>& args) {
  for (const std::string& a : args) {
    if (a == "--") return false;
    if (a == "-h" || a == "-help" || a == "--h" || a == "--help") return true;
  }
  return false;
}

void PrintOptions(std::ostream& out, const std::string& program) {
  std::lock_guard lock(Options().mu);
  out << "Usage of " << program << ":\n";
  for (const auto& [component, declare] : Options().components) {
    utils::FlagSet set(component, utils::SkipOnError);
    declare(set);
    set.SetOutput(&out);
    out << component << ":\n";
    set.PrintDefaults();
  }
}

std::vector<std::string> UnknownOptions(const std::vector<std::string>& args) {
  std::set<std::string> known;
  {
    std::lock_guard lock(Options().mu);
    for (const auto& [component, declare] : Options().components) {
      utils::FlagSet set(component, utils::SkipOnError);
      declare(set);
      set.VisitAll([&known](const utils::Flag& f) { known.insert(f.Name); });
    }
  }
  std::vector<std::string> unknown;
  for (const std::string& a : args) {
    if (a == "--") break;
    std::string name = optionName(a);
    if (name.empty() || known.count(name) ||
        std::find(unknown.begin(), unknown.end(), name) != unknown.end()) {
      continue;
    }
    unknown.push_back(name);
  }
  return unknown;
}

ScopedCommandLine::ScopedCommandLine(std::vector<std::string> args) {
  std::lock_guard lock(TestArgs().mu);
  TestArgs().args = std::move(args);
}

ScopedCommandLine::~ScopedCommandLine() {
  std::lock_guard lock(TestArgs().mu);
  TestArgs().args.reset();
}

}  // namespace plgbase
