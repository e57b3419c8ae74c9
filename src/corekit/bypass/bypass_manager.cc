#include "corekit/bypass/bypass.h"

#include <algorithm>
#include <mutex>

namespace bypass {

ByPassGroupPtr ByPassMananger::CheckGetByPassGroup(const std::string& groupId, bool create) {
  {
    std::shared_lock lock(lk);
    auto it = lst.find(groupId);
    if (it != lst.end()) return it->second;
  }
  if (!create) return nullptr;
  std::unique_lock lock(lk);
  ByPassGroupPtr& g = lst[groupId];
  if (!g) g = NewByPassGroup(groupId);
  return g;
}

bool ByPassMananger::TrySetDefault(const std::string& groupId) {
  std::unique_lock lock(lk);
  auto it = lst.find(groupId);
  defaultItem = it == lst.end() ? nullptr : it->second;
  return defaultItem != nullptr;
}

ByPassGroupPtr ByPassMananger::groupOf(const std::string& groupId) {
  std::shared_lock lock(lk);
  auto it = groupId.empty() ? lst.end() : lst.find(groupId);
  return it != lst.end() ? it->second : defaultItem;
}

ByPassItemPtr ByPassMananger::GetByPassNode(const std::string& groupId) {
  ByPassGroupPtr g = groupOf(groupId);
  return g ? g->GetByPassNode() : nullptr;
}

std::string ByPassMananger::WhyNone(const std::string& groupId) {
  ByPassGroupPtr g = groupOf(groupId);
  return g ? g->WhyNone() : "没有默认分流组";
}

void ByPassMananger::ReleaseByPassNode(const ByPassItemPtr& item, bool failed, int64_t blockNs,
                                       const std::string& msg) {
  innerReleaseByPassNode(item.get(), failed, blockNs, msg);
}

std::string ByPassMananger::GetStatusText(int64_t kind) {
  if (kind != 1) return "";
  std::vector<ByPassGroupPtr> groups;
  ByPassGroupPtr def;
  {
    std::shared_lock lock(lk);
    for (const auto& [groupId, g] : lst) groups.push_back(g);
    def = defaultItem;
  }
  std::sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) { return a->id < b->id; });
  std::string out;
  for (const ByPassGroupPtr& g : groups) {
    auto lock = g->ReadLockUnlessBatch();
    if (g->lst.empty()) continue;
    out += "group:" + g->id + (g == def ? "(def)" : "") + ", " + g->StatusBody(true);
  }
  return out;
}

std::vector<std::string> ByPassMananger::RetainGroups(const std::set<std::string>& ids) {
  std::vector<ByPassGroupPtr> dropped;
  {
    std::unique_lock lock(lk);
    for (auto it = lst.begin(); it != lst.end();) {
      if (ids.count(it->first)) {
        ++it;
        continue;
      }
      if (it->second == defaultItem) defaultItem = nullptr;
      dropped.push_back(std::move(it->second));
      it = lst.erase(it);
    }
  }
  std::sort(dropped.begin(), dropped.end(), [](const auto& a, const auto& b) { return a->id < b->id; });
  std::vector<std::string> out;
  // Outside the manager's lock: lock order is group, then candidate.
  for (const ByPassGroupPtr& g : dropped) {
    g->markRemoved();
    out.push_back(g->id);
  }
  return out;
}

std::shared_ptr<ByPassMananger> NewByPassManager() { return std::make_shared<ByPassMananger>(); }

}  // namespace bypass
