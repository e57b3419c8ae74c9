// SyncFuncList: named callbacks with their arguments, run newest first (by
// the time a name was first added; names of one instant newest first as
// well). Running an entry does not remove it. Unlike the core list it can
// drop entries, and a name added again after Remove counts as new.
//
// Thread-safe. ExecuteFuncs runs the callbacks on the caller's thread over
// a copy taken under the lock, so callbacks may change the list.
#pragma once

#include <cstdint>
#include <functional>
#include <shared_mutex>
#include <string>
#include <unordered_map>

#include "corekit/args.h"
#include "corekit/time.h"

namespace sputils {

class SyncFuncList {
 public:
  using Func = std::function<void(const corekit::Args& args)>;

  // A known name gets the new callback and arguments and keeps its time.
  void AddOrSet(const std::string& id, Func fn, corekit::Args args = {});
  // false when there was no such name.
  bool Remove(const std::string& id);
  void Clear();
  void ExecuteFuncs();

 private:
  struct funitem {
    std::string id;
    Func fn;
    corekit::Args args;
    corekit::Time t;  // first addition of the name
    uint64_t seq;     // orders names of one instant
  };

  std::shared_mutex lk;
  std::unordered_map<std::string, funitem> lst;  // guarded by lk
  uint64_t nextSeq = 0;                          // guarded by lk
};

}  // namespace sputils
