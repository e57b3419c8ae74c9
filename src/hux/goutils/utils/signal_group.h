// Signal groups of the grouped task executor: callbacks (signals)
// registered under a signal id in a named group. Triggering a group posts
// one task under the group id that calls every signal of the group with
// the trigger's arguments, then an optional completion function; so the
// triggers of one group are delivered one at a time and in trigger order.
// The executor's Sign* operations are declared in multi_group_task.h.
//
// Thread-safe: the tables are concurrent maps; signals may be registered
// and unregistered at any time, and a delivery sees what the group holds
// while it visits it.
#pragma once

#include <any>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "corekit/time.h"
#include "hux/goutils/utils/multi_group_task.h"
#include "hux/goutils/utils/sync_map_group.h"

namespace utils {

class MultiGroupTaskSignRecPool;

// One registered signal.
struct MultiGroupTaskSignRec : std::enable_shared_from_this<MultiGroupTaskSignRec> {
  std::any id;
  std::any groupid;
  SignFunc cb;
  MultiGroupTaskSignRecPool* ownerPool = nullptr;
  std::atomic<int32_t> releaseflag{0};  // 1 while in use

  // Back into its pool; a second release raises corekit::Panic
  // "[BUG]多次归还".
  void Release();
};
using MultiGroupTaskSignRecPtr = std::shared_ptr<MultiGroupTaskSignRec>;

// A reuse pool of signal records. Thread-safe.
class MultiGroupTaskSignRecPool {
 public:
  // A pooled record or a new empty one, marked in use.
  MultiGroupTaskSignRecPtr Get();
  void Put(MultiGroupTaskSignRecPtr rec);

 private:
  std::mutex mu_;
  std::vector<MultiGroupTaskSignRecPtr> free_;  // guarded by mu_
};

// The process-wide pool, made at package set-up.
MultiGroupTaskSignRecPool& SignRecPool();

class MultiGroupTaskSignGroup {
 public:
  // true when the signal id was not in the group yet (an entry there stays).
  bool Add(const MultiGroupTaskSignRecPtr& rec);
  void Remove(const std::any& id);
  int64_t Count() const { return list.Count(); }
  // Calls every signal with the record's arguments; the number called, or
  // -1 while another delivery of the group runs (with a warning on standard
  // error once that one has run for more than 10 s).
  int64_t Execute(const MultiGroupTaskRec& rec);

  std::any groupid;

 private:
  GSyncMapGroup list;  // signal id -> MultiGroupTaskSignRecPtr
  std::atomic<int32_t> dispflag{0};
  mutable std::mutex mu_;
  corekit::Time lastdisp_t;  // guarded by mu_
  std::string lastdispstr;   // guarded by mu_
};

}  // namespace utils
