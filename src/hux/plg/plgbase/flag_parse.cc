#include "hux/plg/plgbase/flag_parse.h"

#include <mutex>
#include <optional>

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

std::vector<std::string> Arguments() {
  {
    std::lock_guard lock(TestArgs().mu);
    if (TestArgs().args) return *TestArgs().args;
  }
  const auto& argv = corekit::ProcessArgs();
  return argv.size() > 1 ? std::vector<std::string>(argv.begin() + 1, argv.end()) : std::vector<std::string>();
}

}  // namespace

void TryFlagParse(const std::function<void(utils::FlagSet&)>& declare) {
  utils::FlagSet set("flag-parse", utils::SkipOnError);
  declare(set);
  set.Parse(Arguments());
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
