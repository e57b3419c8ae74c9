#include "corekit/dlinklist.h"

#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>

namespace corekit {
namespace {

// Idle nodes shared by every list of the process. Beyond kMaxIdle a
// returned node is simply freed: the queues of slow peers take nodes by the
// hundred thousand, and idle nodes kept from such a burst lie one among
// each few freed buffers, so that no page of those could go back to the
// system.
class NodePool {
 public:
  DLinkNodePtr Take() {
    {
      std::lock_guard<std::mutex> lk(mu_);
      if (!idle_.empty()) {
        DLinkNodePtr n = std::move(idle_.back());
        idle_.pop_back();
        return n;
      }
    }
    auto n = std::make_shared<DLinkNode>();
    n->poolflag.store(kNodeInPool);
    return n;
  }

  void Put(DLinkNodePtr n) {
    std::lock_guard<std::mutex> lk(mu_);
    if (idle_.size() < kMaxIdle) idle_.push_back(std::move(n));
  }

 private:
  static constexpr size_t kMaxIdle = size_t{1} << 10;
  std::mutex mu_;
  std::vector<DLinkNodePtr> idle_;  // guarded by mu_
};

// Never destroyed: lists may release nodes while the process exits.
NodePool& Pool() {
  static NodePool* pool = new NodePool;
  return *pool;
}

DLinkNodePtr Sentinel(DLinklist* owner, uint8_t tag, const char* value) {
  DLinkNodePtr n = NewDlinknode();
  n->tag = tag;
  n->owner = owner;
  n->Value = std::string(value);
  return n;
}

}  // namespace

void DLinkNode::release2Pool() {
  int32_t in_use = kNodeInUse;
  if (!poolflag.compare_exchange_strong(in_use, kNodeInPool)) return;
  Value.reset();
  Pool().Put(shared_from_this());
}

DLinkNodePtr NewDlinknode() { return std::make_shared<DLinkNode>(); }

DLinkNodePtr NewDlinknodeFromPool() {
  DLinkNodePtr n = Pool().Take();
  n->poolflag.store(kNodeInUse);
  return n;
}

DLinklist::DLinklist()
    : head(Sentinel(this, kHeadSentinelTag, "fixHead")),
      tail(Sentinel(this, kTailSentinelTag, "fixTail")),
      cursor(head.get()) {
  head->next = tail;
  tail->pre = head.get();
}

DLinklist::~DLinklist() {
  // One node at a time: destroying a long chain of owning links would
  // recurse once per node. Pool nodes nobody else holds go back to the pool.
  DLinkNodePtr n = std::move(head->next);
  while (n) {
    DLinkNodePtr next = std::move(n->next);
    n->pre = nullptr;
    n->owner = nullptr;
    if (n.use_count() == 1) n->release2Pool();
    n = std::move(next);
  }
}

std::shared_ptr<DLinklist> NewDlinklist() { return std::make_shared<DLinklist>(); }

DLinkNodePtr DLinklist::Ref(DLinkNode* node) const { return node->shared_from_this(); }

void DLinklist::LinkAfter(DLinkNode* at, const DLinkNodePtr& node) {
  if (node->Linked()) throw std::logic_error("DLinklist: node is still linked in a list");
  node->owner = this;
  node->pre = at;
  node->next = std::move(at->next);
  node->next->pre = node.get();
  at->next = node;
  ++cnt;
}

void DLinklist::InsertToFirst(const DLinkNodePtr& node) { LinkAfter(head.get(), node); }

void DLinklist::Append(const DLinkNodePtr& node) { LinkAfter(tail->pre, node); }

void DLinklist::AppendValue(std::any value) {
  DLinkNodePtr n = NewDlinknode();
  n->Value = std::move(value);
  Append(n);
}

bool DLinklist::Remove(const DLinkNodePtr& node) {
  if (cnt == 0 || !node || !node->pre || !node->next || node->owner != this) return false;
  if (cursor == node.get()) cursor = node->next.get();
  DLinkNode* pre = node->pre;
  node->next->pre = pre;
  pre->next = std::move(node->next);  // node stays alive through the caller's reference
  node->pre = nullptr;
  --cnt;
  return true;
}

DLinkNodePtr DLinklist::RemoveFirst() {
  if (cnt == 0) return nullptr;
  DLinkNodePtr n = head->next;
  Remove(n);
  return n;
}

DLinkNodePtr DLinklist::RemoveLast() {
  if (cnt == 0) return nullptr;
  DLinkNodePtr n = Ref(tail->pre);
  Remove(n);
  return n;
}

DLinkNodePtr DLinklist::First() const { return cnt == 0 ? nullptr : head->next; }

DLinkNodePtr DLinklist::SeekFirst() {
  if (cnt == 0) {
    cursor = head.get();
    return nullptr;
  }
  cursor = head->next.get();
  return head->next;
}

DLinkNodePtr DLinklist::SeekLast() {
  if (cnt == 0) {
    cursor = tail.get();
    return nullptr;
  }
  cursor = tail->pre;
  return Ref(cursor);
}

DLinkNodePtr DLinklist::FetchNext() {
  if (cursor == tail.get() || cursor->next == tail) {
    cursor = tail.get();
    return nullptr;
  }
  cursor = cursor->next.get();
  return Ref(cursor);
}

DLinkNodePtr DLinklist::FetchPre() {
  if (cursor == head.get() || cursor->pre == head.get()) {
    cursor = head.get();
    return nullptr;
  }
  cursor = cursor->pre;
  return Ref(cursor);
}

std::vector<std::any> DLinklist::List() const {
  std::vector<std::any> out;
  out.reserve(cnt);
  for (DLinkNode* n = head->next.get(); n != tail.get(); n = n->next.get()) out.push_back(n->Value);
  return out;
}

std::vector<DLinkNodePtr> DLinklist::Nodes() const {
  std::vector<DLinkNodePtr> out;
  out.reserve(cnt);
  for (DLinkNode* n = head->next.get(); n != tail.get(); n = n->next.get()) out.push_back(Ref(n));
  return out;
}

int64_t DLinklist::Range(const Visitor& visit) const {
  int64_t hits = 0;
  for (DLinkNode* n = head->next.get(); n != tail.get(); n = n->next.get()) {
    if (visit(n->Value)) ++hits;
  }
  return hits;
}

int64_t DLinklist::RangeEx(const VisitorEx& visit, const RemovedFunc& removed) {
  int64_t i = 0;
  for (DLinkNodePtr n = head->next; n && n != tail; ++i) {
    bool remove = false;
    bool go = visit(i, n->Value, remove);
    DLinkNodePtr succ = n->next;
    if (remove && Remove(n) && removed) removed(n);
    if (!go) return i;
    n = std::move(succ);
  }
  return i;
}

}  // namespace corekit
