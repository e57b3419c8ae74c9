/*
 * Maps names to creation functions and to stored values in two tables of one process-wide object,
 * behind a single reader-writer lock. Lookups copy what they need under the shared lock, and
 * callers' functions run only after it is released, because they may come back to register or look
 * up names.
 */
#include "corekit/factory/factory.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>
#include <vector>

#include "corekit/format.h"

namespace factory {
namespace {

struct VarFactory {
  std::shared_mutex lock;
  std::unordered_map<std::string, std::any> varMap;  // guarded by lock
  // Shared so that a creation can run after the lock is released while a
  // later registration replaces a null entry.
  std::unordered_map<std::string, std::shared_ptr<const t_createfun>> createMap;  // guarded by lock
};

// Never destroyed: objects created late in shut-down may still look names up.
VarFactory& Factory() {
  static VarFactory* f = new VarFactory;
  return *f;
}

}  // namespace

corekit::Error RegisterCreateFunc(const std::string& name, t_createfun fn) {
  VarFactory& f = Factory();
  std::unique_lock lock(f.lock);
  auto& slot = f.createMap[name];
  // The subscript above makes an empty slot for a new name. Testing slot covers that case, testing
  // *slot a null function stored earlier.
  if (slot && *slot) {
    std::fprintf(stderr, "%s is registed\n", name.c_str());
    return corekit::NewError(name + " is registed!");
  }
  slot = std::make_shared<const t_createfun>(std::move(fn));
  return {};
}

std::pair<std::any, corekit::Error> CreateInstance(const std::string& name, const corekit::Args& args) {
  VarFactory& f = Factory();
  std::shared_ptr<const t_createfun> fn;
  {
    std::shared_lock lock(f.lock);
    auto it = f.createMap.find(name);
    if (it != f.createMap.end()) fn = it->second;
  }
  // fn is null when the name was not found, *fn is empty when a null function was registered; both
  // give the same error.
  if (!fn || !*fn) return {std::any(), corekit::Errorf("[%s]未注册创建方法", name)};
  return (*fn)(args);
}

std::vector<std::string> CreateFuncNames() {
  VarFactory& f = Factory();
  std::vector<std::string> names;
  {
    std::shared_lock lock(f.lock);
    for (const auto& [name, fn] : f.createMap) {
      // Null registrations stay in the map, so they are filtered here by the same test as in
      // CreateInstance.
      if (fn && *fn) names.push_back(name);
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

void RegisterVar(const std::string& name, std::any value) {
  VarFactory& f = Factory();
  std::unique_lock lock(f.lock);
  f.varMap[name] = std::move(value);
}

std::any GetVar(const std::string& name) {
  VarFactory& f = Factory();
  std::shared_lock lock(f.lock);
  auto it = f.varMap.find(name);
  return it == f.varMap.end() ? std::any() : it->second;
}

void RemoveVar(const std::string& name) {
  VarFactory& f = Factory();
  std::unique_lock lock(f.lock);
  f.varMap.erase(name);
}

void RangeVarListEx(const std::function<bool(const std::string& name, const std::any& value)>& visitor) {
  VarFactory& f = Factory();
  std::vector<std::pair<std::string, std::any>> vars;
  {
    std::shared_lock lock(f.lock);
    // Copies every pair, so the cost grows with the number of values even when the visitor stops
    // at the first.
    vars.assign(f.varMap.begin(), f.varMap.end());
  }
  for (const auto& [name, value] : vars) {
    if (visitor(name, value)) return;
  }
}

}  // namespace factory
