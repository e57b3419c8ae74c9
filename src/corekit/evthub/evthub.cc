/*
 * Keeps callbacks in named, counted nodes and runs them over immutable snapshots. A change edits
 * the node's own list under its lock and publishes a fresh copy, which a run picks up and walks
 * unlocked. The hub raises a node's count on each successful lookup, so each of those needs one
 * release of the same name.
 */
#include "corekit/evthub/evthub.h"

#include <algorithm>
#include <mutex>

namespace evthub {
namespace {

std::atomic<int32_t>& LastEvtId() {
  static std::atomic<int32_t> id{0};
  return id;
}

}  // namespace

int32_t EvtNode::Add2Evt(EvtFunc fn) {
  const int32_t n = LastEvtId().fetch_add(1) + 1;
  std::unique_lock lock(lk);
  evtlst.push_back({n, std::move(fn)});
  // Runs in progress may hold the old list, so it is replaced, not edited.
  execlst = std::make_shared<List>(evtlst);
  return n;
}

bool EvtNode::RemoveEvt(int32_t n) {
  std::unique_lock lock(lk);
  auto it = std::find_if(evtlst.begin(), evtlst.end(), [n](const idfunc& f) { return f.id == n; });
  if (it == evtlst.end()) return false;
  evtlst.erase(it);
  execlst = std::make_shared<List>(evtlst);
  return true;
}

int64_t EvtNode::Execute(int64_t max, const corekit::Args& args) {
  std::shared_ptr<const List> run;
  {
    std::shared_lock lock(lk);
    run = execlst;
  }
  int64_t handled = 0;
  for (const idfunc& f : *run) {
    // With max 0 the count, at least 1 once raised, never equals it, so the run goes to the end.
    if (f.fn(args) && ++handled == max) break;
  }
  return handled;
}

EvtNodePtr EvtHub::CheckGetEvtNode(const std::string& name, bool create) {
  {
    std::shared_lock lock(lk);
    auto it = lstMap.find(name);
    if (it != lstMap.end()) {
      it->second->refcnt.fetch_add(1);
      return it->second;
    }
  }
  if (!create) return nullptr;
  std::unique_lock lock(lk);
  // Looked up again, since another thread may have added the node between the two locks.
  EvtNodePtr& node = lstMap[name];
  if (!node) node = std::make_shared<EvtNode>(name);
  node->refcnt.fetch_add(1);
  return node;
}

bool EvtHub::ReleasesEvtNode(const std::string& name) {
  EvtNodePtr node;
  {
    std::shared_lock lock(lk);
    auto it = lstMap.find(name);
    if (it == lstMap.end() || it->second->refcnt.fetch_sub(1) != 1) return false;
    node = it->second;
  }
  std::unique_lock lock(lk);
  // Taken again meanwhile, or already removed (and perhaps made anew) by
  // a user who took and released it in between.
  auto it = lstMap.find(name);
  if (node->refcnt.load() != 0 || it == lstMap.end() || it->second != node) return false;
  lstMap.erase(it);
  return true;
}

std::shared_ptr<EvtHub> NewEvtHub() { return std::make_shared<EvtHub>(); }

EvtHub& DefaultEvtHub() {
  static auto* hub = new EvtHub;
  return *hub;
}

}  // namespace evthub
