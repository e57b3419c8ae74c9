// What the front ends' caster adapters share: the list of live sessions
// by id, and the hand-over of a rover's events to its session (which
// offers OnLogin, OnConnected, OnData and OnClosed).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "corekit/args.h"
#include "corekit/bytes.h"
#include "vek-plugs/sp/ntripcaster/caster.h"
#include "vek-plugs/sp/ntripcaster/handler.h"

namespace frontbase {

template <class S>
class SessionRegistry {
 public:
  void Add(const std::shared_ptr<S>& s) {
    std::unique_lock lock(mu);
    list[s->Sid()] = s;
  }
  void Remove(const std::string& sid) {
    std::unique_lock lock(mu);
    list.erase(sid);
  }
  // A snapshot: no session lock is ever taken under the list's.
  std::vector<std::shared_ptr<S>> Sessions() const {
    std::shared_lock lock(mu);
    std::vector<std::shared_ptr<S>> out;
    out.reserve(list.size());
    for (const auto& [sid, s] : list) out.push_back(s);
    return out;
  }

 private:
  mutable std::shared_mutex mu;
  std::map<std::string, std::shared_ptr<S>> list;  // guarded by mu
};

// sourceTable fills the whole reply of a source-table request.
template <class S>
void DispatchRoverEvent(S& s, int64_t evt, const corekit::Args& args,
                        const std::function<void(std::string& table)>& sourceTable) {
  const std::any* arg = args.empty() ? nullptr : &args[0];
  switch (evt) {
    case ntripcaster::kEvtLogin:
      if (const auto* head = arg ? std::any_cast<ntripcaster::HeadPtr>(arg) : nullptr) s.OnLogin(**head);
      return;
    case ntripcaster::kEvtConnected:
      s.OnConnected();
      return;
    case ntripcaster::kEvtData:
      if (const auto* b = arg ? std::any_cast<corekit::Bytes>(arg) : nullptr) s.OnData(*b);
      return;
    case ntripcaster::kEvtSourceTable:
      if (auto* const* table = arg ? std::any_cast<std::string*>(arg) : nullptr) sourceTable(**table);
      return;
    case ntripcaster::kEvtClosed: {
      const auto* reason = arg ? std::any_cast<std::string>(arg) : nullptr;
      s.OnClosed(reason ? *reason : std::string());
      return;
    }
    default:
      return;
  }
}

}  // namespace frontbase
