#include "corekit/bypass/bypass.h"

#include <algorithm>
#include <mutex>

#include "corekit/format.h"

namespace bypass {

std::unique_lock<std::shared_mutex> ByPassGroup::LockUnlessBatch() {
  return BatchOwned() ? std::unique_lock<std::shared_mutex>() : std::unique_lock<std::shared_mutex>(lk);
}

std::shared_lock<std::shared_mutex> ByPassGroup::ReadLockUnlessBatch() {
  return BatchOwned() ? std::shared_lock<std::shared_mutex>() : std::shared_lock<std::shared_mutex>(lk);
}

void ByPassGroup::innerSortBy() {
  lst.clear();
  for (const auto& [itemId, item] : itmMap) lst.push_back(item);
  std::sort(lst.begin(), lst.end(), [](const ByPassItemPtr& a, const ByPassItemPtr& b) { return a->sn < b->sn; });
}

void ByPassGroup::ConfigStrategy(int8_t s) {
  auto lock = LockUnlessBatch();
  strategy.store(s);
}

bool ByPassGroup::UpdateByPassNode(const std::string& itemId, int16_t sn, int64_t max, std::any data) {
  auto lock = LockUnlessBatch();
  auto [it, changed] = itmMap.try_emplace(itemId);
  if (changed) it->second = std::make_shared<ByPassItem>(itemId);
  ByPassItem& item = *it->second;
  if (item.sn != sn) {
    item.sn = sn;
    changed = true;
  }
  {
    // Holders read data under the candidate's lock only.
    std::unique_lock itemLock(item.lk);
    item.max = max;
    item.data = std::move(data);
  }
  const bool batch = BatchOwned();
  if (batch) item.upflag.store(1);
  if (changed && !batch) innerSortBy();
  return changed;
}

void ByPassGroup::BeginUpdate() {
  lk.lock();
  batchOwner.store(std::this_thread::get_id());
}

int64_t ByPassGroup::EndUpdate(bool removeUnconfirmed) {
  if (!BatchOwned()) return 0;
  int64_t n = 0;
  for (auto it = itmMap.begin(); it != itmMap.end();) {
    ByPassItem& item = *it->second;
    if (item.upflag.load() == 1) {
      item.upflag.store(0);
      n++;
    } else if (removeUnconfirmed) {
      item.upflag.store(-1);
      it = itmMap.erase(it);
      n++;
      continue;
    }
    ++it;
  }
  innerSortBy();
  batchOwner.store(std::thread::id());
  lk.unlock();
  return n;
}

void ByPassGroup::markRemoved() {
  auto lock = LockUnlessBatch();
  for (const auto& [itemId, item] : itmMap) item->upflag.store(-1);
}

bool ByPassGroup::DeleteByPassItem(const std::string& itemId) {
  auto lock = LockUnlessBatch();
  auto it = itmMap.find(itemId);
  if (it == itmMap.end()) return false;
  {
    std::unique_lock itemLock(it->second->lk);
    it->second->data.reset();
  }
  itmMap.erase(it);
  if (!BatchOwned()) innerSortBy();
  return true;
}

ByPassItemPtr ByPassGroup::GetByPassNode() {
  auto lock = ReadLockUnlessBatch();
  // Inside the batch the list is not rebuilt yet: skip what it removed.
  const bool batch = BatchOwned();
  const int64_t n = static_cast<int64_t>(lst.size());
  if (n == 0) return nullptr;
  int64_t start = 0;
  if (strategy.load() == 1) start = std::max<int64_t>(selidx.load() + 1, 0);
  for (int64_t i = start; i < start + n; i++) {
    const int64_t idx = i % n;
    if (batch) {
      auto it = itmMap.find(lst[idx]->id);
      if (it == itmMap.end() || it->second != lst[idx]) continue;
    }
    if (lst[idx]->tryGet()) {
      selidx.store(idx);
      return lst[idx];
    }
  }
  return nullptr;
}

std::string ByPassGroup::WhyNone() {
  auto lock = ReadLockUnlessBatch();
  if (lst.empty()) return "分流组没有成员";
  std::string out;
  for (const ByPassItemPtr& item : lst) {
    const std::string why = item->whyNotTaken();
    if (!why.empty()) out += (out.empty() ? "" : "; ") + why;
  }
  return out;
}

void ByPassGroup::ReleaseByPassNode(const ByPassItemPtr& item, bool failed, int64_t blockNs, const std::string& msg) {
  innerReleaseByPassNode(item.get(), failed, blockNs, msg);
}

std::string ByPassGroup::StatusBody(bool withData) {
  const int64_t n = static_cast<int64_t>(lst.size());
  // An empty group has no candidate to point at: show 0.
  const int64_t at = n == 0 ? 0 : std::max<int64_t>(selidx.load(), 0) % n;
  std::string out = corekit::Sprintf("strategy:%d(%d)\n", strategy.load(), at);
  for (const ByPassItemPtr& item : lst) out += item->StatusLine(withData);
  return out + "\n";
}

std::string ByPassGroup::Status() {
  auto lock = ReadLockUnlessBatch();
  return (id.empty() ? std::string() : "group:" + id + ", ") + StatusBody(false);
}

ByPassGroupPtr NewByPassGroup(const std::string& groupId) { return std::make_shared<ByPassGroup>(groupId); }

}  // namespace bypass
