#include "corekit/getfrom/getfrom.h"

#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include "corekit/files.h"
#include "corekit/format.h"

namespace getfrom {
namespace {

struct Registry {
  std::shared_mutex lk;
  std::unordered_map<std::string, FuncGetFrom> funcs;  // guarded by lk
};

Registry& Funcs() {
  static auto* r = new Registry;
  return *r;
}

std::pair<std::string, corekit::Error> ReadWholeFile(const corekit::Args& args) {
  const auto* path = args.empty() ? nullptr : std::any_cast<std::string>(&args[0]);
  if (!path) return {"", corekit::Errorf("file: the path must be a text, got %v", args.empty() ? std::any() : args[0])};
  return corekit::ReadFile(*path);
}

}  // namespace

const corekit::Error& ErrFuncNotFound = corekit::NewProcessError("Func Not Found!!!!");

void SetupPackage() { Register("file", ReadWholeFile); }

void Register(const std::string& scheme, FuncGetFrom fn) {
  Registry& r = Funcs();
  std::unique_lock lock(r.lk);
  r.funcs[scheme] = std::move(fn);
}

FuncGetFrom GetFunc(const std::string& scheme) {
  Registry& r = Funcs();
  std::shared_lock lock(r.lk);
  auto it = r.funcs.find(scheme);
  return it == r.funcs.end() ? nullptr : it->second;
}

std::pair<std::string, corekit::Error> GetFrom(const std::string& scheme, const corekit::Args& args) {
  FuncGetFrom fn = GetFunc(scheme);
  if (!fn) return {"", ErrFuncNotFound};
  return fn(args);
}

std::pair<std::string, corekit::Error> GetFromS(std::string_view source) {
  const size_t sep = source.find("://");
  if (sep == std::string_view::npos) return {"", ErrFuncNotFound};
  return GetFrom(std::string(source.substr(0, sep)), corekit::MakeArgs(source.substr(sep + 3)));
}

}  // namespace getfrom
