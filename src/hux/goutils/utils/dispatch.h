// Dispatch: a registry of listener callbacks keyed by id; Dispatch calls
// every listener synchronously, on the caller's thread, with a sender and
// arguments (the HTTP toolkit keeps one per request for its before-response
// listeners).
//
// Thread-safe: listeners may be added and removed during a dispatch, which
// sees them or not.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <memory>

#include "corekit/args.h"
#include "hux/goutils/utils/sync_map_group.h"

namespace utils {

using Listener_CallBack = std::function<void(const std::any& sender, const corekit::Args& args)>;

// A class cannot have a member named like itself: the registry's type is
// DispatchRegistry and utils::Dispatch names it, so calls read
// dispatch->Dispatch(sender, args).
class DispatchRegistry {
 public:
  explicit DispatchRegistry(std::any id) : id(std::move(id)) {}

  // Replaces a listener of the same id.
  void AddListener(std::any listenerID, Listener_CallBack cb);
  bool RemoveListener(const std::any& listenerID);
  int64_t Count() const { return lst.Count(); }
  // Calls every listener (no fixed order); returns how many were called.
  int64_t Dispatch(const std::any& sender, const corekit::Args& args) const;

  const std::any id;

 private:
  GSyncMapGroup lst;  // listener id -> Listener_CallBack
};
using Dispatch = DispatchRegistry;

std::shared_ptr<Dispatch> NewDispatch(std::any id);

// The process-wide list of registries, made empty at package set-up.
struct DispatchList {
  GSyncMapGroup lst;
};
DispatchList& DefaultDispatchList();

}  // namespace utils
