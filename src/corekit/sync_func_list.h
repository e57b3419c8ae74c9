// SyncFuncList: named callbacks, each with its arguments, run in one pass
// newest first (by the time of an id's first registration; ids registered
// at the same instant still run newest first). The host keeps its start
// and stop lists this way.
//
// Thread-safe. ExecuteFuncs runs the callbacks on the calling thread over a
// copy, without the lock, so a callback may add entries (they run from the
// next pass on). A failure raised by a callback reaches the caller.
#pragma once

#include <cstdint>
#include <functional>
#include <shared_mutex>
#include <string>
#include <unordered_map>

#include "corekit/args.h"
#include "corekit/time.h"

namespace corekit {

class SyncFuncList {
 public:
  using Func = std::function<void(const Args& args)>;

  // A known id gets the new callback and arguments and keeps its place.
  void AddOrSet(const std::string& id, Func fn, Args args = {});
  // Runs every entry once; returns how many ran.
  int64_t ExecuteFuncs();

 private:
  struct funitem {
    std::string id;
    Func fn;
    Args args;
    Time t;        // first registration of the id
    uint64_t seq;  // orders ids of one instant
  };

  std::shared_mutex lk;
  std::unordered_map<std::string, funitem> items;  // guarded by lk
  uint64_t nextSeq = 0;                            // guarded by lk
};

}  // namespace corekit
