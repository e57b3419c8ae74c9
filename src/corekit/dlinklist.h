// A doubly linked list with two fixed sentinel nodes and a walking cursor,
// and the process-wide pool of list nodes that queues with a high turnover
// take their nodes from.
//
// A DLinklist has no lock: it is used by one thread at a time or under its
// owner's lock. The node pool is safe from any thread.
#pragma once

#include <any>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace corekit {

class DLinklist;
struct DLinkNode;
using DLinkNodePtr = std::shared_ptr<DLinkNode>;

inline constexpr uint8_t kHeadSentinelTag = 255;
inline constexpr uint8_t kTailSentinelTag = 254;

// poolflag values.
inline constexpr int32_t kNodeNotPooled = 0;
inline constexpr int32_t kNodeInUse = 1;
inline constexpr int32_t kNodeInPool = 2;

// The link fields belong to the list the node is in; only Value is the
// user's. A chain owns its nodes forward (next), pre only points back.
struct DLinkNode : std::enable_shared_from_this<DLinkNode> {
  uint8_t tag = 0;
  DLinklist* owner = nullptr;  // the list the node was last linked into
  DLinkNode* pre = nullptr;
  DLinkNodePtr next;
  std::any Value;
  std::atomic<int32_t> poolflag{kNodeNotPooled};

  DLinkNodePtr Next() const { return next; }
  bool Linked() const { return pre != nullptr || next != nullptr; }

  // Returns a node taken from the pool: only the take that moves poolflag
  // from 1 to 2 clears the value and pools the node, so a node enters the
  // pool at most once per take and nodes made outside it never do.
  void release2Pool();
};

DLinkNodePtr NewDlinknode();
DLinkNodePtr NewDlinknodeFromPool();

class DLinklist {
 public:
  // visitor (value) -> counted when true; the walk never stops early.
  using Visitor = std::function<bool(const std::any& value)>;
  // visitor (index, value, remove flag to set) -> whether to continue.
  using VisitorEx = std::function<bool(int64_t index, const std::any& value, bool& remove)>;
  using RemovedFunc = std::function<void(const DLinkNodePtr& node)>;

  DLinklist();
  ~DLinklist();  // unreferenced pool nodes go back to the pool
  DLinklist(const DLinklist&) = delete;
  DLinklist& operator=(const DLinklist&) = delete;

  // Both throw std::logic_error for a node that is still linked somewhere.
  void InsertToFirst(const DLinkNodePtr& node);
  void Append(const DLinkNodePtr& node);
  void AppendValue(std::any value);

  // false, changing nothing, for an empty list, an unlinked node or a node
  // of another list. The cursor moves off a removed node to its successor.
  // The node keeps its owner and value and is not pooled here.
  bool Remove(const DLinkNodePtr& node);
  DLinkNodePtr RemoveFirst();
  DLinkNodePtr RemoveLast();

  DLinkNodePtr First() const;
  DLinkNodePtr SeekFirst();
  DLinkNodePtr SeekLast();
  DLinkNodePtr FetchNext();
  DLinkNodePtr FetchPre();

  int32_t Count() const { return cnt; }
  std::vector<std::any> List() const;
  std::vector<DLinkNodePtr> Nodes() const;

  int64_t Range(const Visitor& visit) const;
  // Returns the index of the call that returned false, or the number of
  // nodes when every call continued.
  int64_t RangeEx(const VisitorEx& visit, const RemovedFunc& removed = nullptr);

 private:
  void LinkAfter(DLinkNode* at, const DLinkNodePtr& node);
  DLinkNodePtr Ref(DLinkNode* node) const;

  DLinkNodePtr head;  // sentinel "fixHead"
  DLinkNodePtr tail;  // sentinel "fixTail"
  DLinkNode* cursor;  // a node of this list or a sentinel
  int32_t cnt = 0;
};

std::shared_ptr<DLinklist> NewDlinklist();

}  // namespace corekit
