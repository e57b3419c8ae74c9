// The event hub: named event nodes, each a list of callbacks that whoever
// holds the node runs with a list of arguments. Nodes are shared by name,
// counted by their users and removed from the hub by the last release.
//
// Thread-safe. Execute runs the callbacks on the caller's thread without a
// lock, over the list as it was when the call began, so a callback may add
// or remove callbacks of its node.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "corekit/args.h"

namespace evthub {

// Returns true when the callback handled the event.
using EvtFunc = std::function<bool(const corekit::Args& args)>;

class EvtNode {
 public:
  explicit EvtNode(std::string id) : id(std::move(id)) {}
  EvtNode(const EvtNode&) = delete;
  EvtNode& operator=(const EvtNode&) = delete;

  const std::string& GetId() const { return id; }
  // Appends fn; its id is unique in the process (the first is 1).
  int32_t Add2Evt(EvtFunc fn);
  bool RemoveEvt(int32_t id);
  // Calls the callbacks in the order added; counts those that return true
  // and stops when max > 0 is reached.
  int64_t Execute(int64_t max, const corekit::Args& args);

 private:
  friend class EvtHub;
  struct idfunc {
    int32_t id;
    EvtFunc fn;
  };
  using List = std::vector<idfunc>;

  std::atomic<int32_t> refcnt{0};  // users holding the node
  const std::string id;
  std::shared_mutex lk;
  List evtlst;                                       // guarded by lk
  std::shared_ptr<const List> execlst = std::make_shared<List>();  // guarded by lk; never changed once made
};

using EvtNodePtr = std::shared_ptr<EvtNode>;

class EvtHub {
 public:
  // The node of the name with one more user; a new empty one when absent
  // and create is set, else null.
  EvtNodePtr CheckGetEvtNode(const std::string& name, bool create);
  // Drops one user; true when this release removed the node from the hub.
  bool ReleasesEvtNode(const std::string& name);

 private:
  std::shared_mutex lk;
  std::unordered_map<std::string, EvtNodePtr> lstMap;  // guarded by lk
};

std::shared_ptr<EvtHub> NewEvtHub();
// The process-wide hub, made on first use.
EvtHub& DefaultEvtHub();

}  // namespace evthub
