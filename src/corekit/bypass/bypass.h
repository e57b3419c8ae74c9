// Traffic-split groups: named groups of interchangeable upstream
// candidates, one handed out per request by priority (the first usable in
// order) or rotation (the next usable after the last one handed out). A
// candidate has a capacity and may be blocked for a while after a failed
// use; each take is released exactly once.
//
// Thread-safe. Lock order: group, then candidate; the manager's lock is
// never held while a group's is taken. A batch update (BeginUpdate ..
// EndUpdate) holds its group's lock exclusively; the thread that opened it
// updates, takes candidates and reads status without locking again (a
// candidate the batch removed is not handed out), other threads wait for
// its end. Blocking is timed on the steady clock (corekit::SteadyNow),
// shown in wall time.
#pragma once

#include <any>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "corekit/clock.h"
#include "corekit/time.h"
#include "corekit/time_text.h"

namespace bypass {

// "" for the zero time, else "yyyy-mm-dd hh:mi:ss".
using corekit::DateTimeString2;

class ByPassGroup;

class ByPassItem {
 public:
  explicit ByPassItem(std::string id) : id(std::move(id)) {}
  ByPassItem(const ByPassItem&) = delete;
  ByPassItem& operator=(const ByPassItem&) = delete;

  const std::string& GetID() const { return id; }
  std::any GetData();
  // Whether a batch or the removal of its group took it out: its takers
  // hold a candidate that is no longer configured.
  bool Removed() const { return upflag.load() == -1; }

  void RLock() { lk.lock_shared(); }
  void RUnlock() { lk.unlock_shared(); }
  void Lock() { lk.lock(); }
  void Unlock() { lk.unlock(); }

  // "id\t[data\t]online/max/usage\tblock\tfails,lastfail,msg\n".
  std::string StatusLine(bool withData);

  std::any Tag;  // the caller's; nothing here touches it

 private:
  friend class ByPassGroup;
  friend void innerReleaseByPassNode(ByPassItem* item, bool failed, int64_t blockNs, const std::string& msg);

  // Takes one place when not full and not blocked.
  bool tryGet();
  // Why tryGet would fail now: "成员[id]已满(online/max)" or
  // "成员[id]暂停使用至<time>"; "" when it would not.
  std::string whyNotTaken();

  std::shared_mutex lk;
  int16_t sn = 0;  // written under the group's exclusive lock
  const std::string id;
  int64_t online = 0;            // guarded by lk
  int64_t max = 0;               // 0: unlimited; written under both locks
  int64_t usagecnt = 0;          // guarded by lk
  std::atomic<int8_t> upflag{0};  // 1 confirmed in the open batch, -1 removed by a batch
  std::any data;                 // written under both locks
  corekit::Time blockT;          // guarded by lk; shown in status
  corekit::SteadyTime blockUntil{};  // guarded by lk; zero: not blocked
  int64_t failCnt = 0;           // guarded by lk
  std::string lastFailMsg;       // guarded by lk
  corekit::Time lastFailT;       // guarded by lk
};

using ByPassItemPtr = std::shared_ptr<ByPassItem>;

// Drops one take; a failed one counts and, with blockNs > 0, blocks the
// candidate for that long. Null and batch-removed candidates are ignored.
void innerReleaseByPassNode(ByPassItem* item, bool failed, int64_t blockNs, const std::string& msg);

class ByPassGroup {
 public:
  explicit ByPassGroup(std::string id) : id(std::move(id)) {}
  ByPassGroup(const ByPassGroup&) = delete;
  ByPassGroup& operator=(const ByPassGroup&) = delete;

  const std::string& GetID() const { return id; }
  // 0 priority, 1 rotation; others select as priority.
  void ConfigStrategy(int8_t strategy);
  // Adds or updates a candidate; true when it is new or its order changed.
  bool UpdateByPassNode(const std::string& itemId, int16_t sn, int64_t max, std::any data);
  void BeginUpdate();
  // Closes the batch this thread opened: confirmed candidates plus those
  // removed (unconfirmed ones, when removeUnconfirmed). 0 without a batch.
  int64_t EndUpdate(bool removeUnconfirmed);
  bool DeleteByPassItem(const std::string& itemId);
  // A taken candidate, or null.
  ByPassItemPtr GetByPassNode();
  // Why GetByPassNode gives none now: "分流组没有成员", or each
  // candidate's reason, "; "-separated.
  std::string WhyNone();
  void ReleaseByPassNode(const ByPassItemPtr& item, bool failed, int64_t blockNs, const std::string& msg);
  // ["group:<id>, "]"strategy:%d(%d)\n", one line per candidate, "\n".
  std::string Status();

 private:
  friend class ByPassMananger;

  bool BatchOwned() const { return batchOwner.load() == std::this_thread::get_id(); }
  // The group's exclusive lock, or an empty one inside this thread's batch.
  std::unique_lock<std::shared_mutex> LockUnlessBatch();
  // The group's shared lock, or an empty one inside this thread's batch.
  std::shared_lock<std::shared_mutex> ReadLockUnlessBatch();
  // REQUIRES: lk held exclusively.
  void innerSortBy();
  // Every candidate marked removed: the group was dropped.
  void markRemoved();
  // The header tail and candidate lines. REQUIRES: lk held.
  std::string StatusBody(bool withData);

  std::atomic<int8_t> strategy{0};
  const std::string id;
  std::atomic<int64_t> selidx{-1};  // a starting hint for rotation
  std::shared_mutex lk;
  std::vector<ByPassItemPtr> lst;                          // guarded by lk; by sn ascending
  std::unordered_map<std::string, ByPassItemPtr> itmMap;  // guarded by lk
  std::atomic<std::thread::id> batchOwner{};              // the thread inside BeginUpdate .. EndUpdate
};

using ByPassGroupPtr = std::shared_ptr<ByPassGroup>;

// The manager of one owner's groups (the name is spelled so).
class ByPassMananger {
 public:
  // The group of the id; when absent, a new one if create is set, else null.
  ByPassGroupPtr CheckGetByPassGroup(const std::string& groupId, bool create);
  // true when the group exists and is now the default; else the default is cleared.
  bool TrySetDefault(const std::string& groupId);
  // A candidate of the named group, or of the default group when the id is
  // empty or names no group; null when none can be taken.
  ByPassItemPtr GetByPassNode(const std::string& groupId);
  // Why GetByPassNode(groupId) gives none now, for a refusal to say:
  // "没有默认分流组", or the group's WhyNone.
  std::string WhyNone(const std::string& groupId);
  void ReleaseByPassNode(const ByPassItemPtr& item, bool failed, int64_t blockNs, const std::string& msg);
  // Kind 1: every group with candidates, by id; other kinds: "".
  std::string GetStatusText(int64_t kind);
  // Drops every group whose id is not among ids (the default with it),
  // its candidates marked removed; the ids dropped, in order.
  std::vector<std::string> RetainGroups(const std::set<std::string>& ids);

 private:
  // The named group, else the default (null when there is none).
  ByPassGroupPtr groupOf(const std::string& groupId);

  std::shared_mutex lk;
  std::unordered_map<std::string, ByPassGroupPtr> lst;  // guarded by lk
  ByPassGroupPtr defaultItem;                           // guarded by lk
};

std::shared_ptr<ByPassMananger> NewByPassManager();
ByPassGroupPtr NewByPassGroup(const std::string& groupId);

}  // namespace bypass
