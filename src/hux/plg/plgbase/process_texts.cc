#include "hux/plg/plgbase/process_texts.h"

#include <mutex>

#include "corekit/any_convert.h"
#include "corekit/clock.h"
#include "corekit/files.h"
#include "corekit/immortal.h"
#include "corekit/time_text.h"
#include "hux/goutils/utils/named_values.h"

namespace plgbase {
namespace {

struct Texts {
  std::mutex mu;
  std::string buildTime = "2020-12-23_11:32:01";  // guarded by mu
};

Texts& ProcessTexts() {
  static Texts& t = corekit::Immortal<Texts>();
  return t;
}

std::string VarText(const std::string& name) {
  auto [found, v] = utils::InvokeFactoryVarFunc(name);
  return found ? corekit::GetStrValue(v, "") : std::string();
}

}  // namespace

void ReplaceEvery(std::string& s, std::string_view from, std::string_view to) {
  if (from.empty()) return;
  for (size_t pos = s.find(from); pos != std::string::npos; pos = s.find(from, pos + to.size())) {
    s.replace(pos, from.size(), to);
  }
}

std::string AppName() {
  const auto& args = corekit::ProcessArgs();
  return corekit::PathBase(args.empty() ? std::string_view() : std::string_view(args[0]));
}

std::string AppRoot() { return corekit::GetExecuteFileDirectory(); }

std::string BuildTime() {
  std::lock_guard lock(ProcessTexts().mu);
  return ProcessTexts().buildTime;
}

void SetBuildTime(std::string text) {
  std::lock_guard lock(ProcessTexts().mu);
  ProcessTexts().buildTime = std::move(text);
}

std::string AppUUIDText() { return std::string(); }

std::string PlgConfigFileName() { return std::string(); }

void RegisterProcessVars() {
  utils::RegisterFactoryVar("approot", AppRoot());
  utils::RegisterFactoryVar("cwd", AppRoot());
  utils::RegisterFactoryVar("appname", AppName());
  utils::RegisterFactoryVar("buildtime", BuildTime());
}

std::string ReplacePlaceholderForFileName(std::string_view text) {
  const std::string cmdAddr = VarText("startup.cmd-addr");
  auto [hasConfig, configVar] = utils::InvokeFactoryVarFunc("startup.config-file");
  const std::string configFile = hasConfig ? corekit::GetStrValue(configVar, "") : PlgConfigFileName();
  std::string s(text);
  ReplaceEvery(s, "$appuuid$", AppUUIDText());
  ReplaceEvery(s, "$approot$", AppRoot());
  ReplaceEvery(s, "$appname$", AppName());
  ReplaceEvery(s, "$configfile$", configFile);
  ReplaceEvery(s, "$cmd-addr$", cmdAddr);
  ReplaceEvery(s, "$buildtime$", BuildTime());
  return corekit::ParseTimeFmt(s, corekit::Now().Local());
}

}  // namespace plgbase
