// Dispatch: a list of listeners keyed by listener id, each told of an
// event with its sender and values. The request record tells its
// before-reply listeners through one.
// Thread-safe: listeners are called over a snapshot, outside the lock.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "corekit/args.h"

namespace PrjHttpUtils {

class Dispatch {
 public:
  using Listener = std::function<void(const std::any& sender, const corekit::Args& values)>;

  explicit Dispatch(std::string id = "") : id_(std::move(id)) {}

  // Sets or replaces the listener of the id.
  void AddListener(const std::string& id, Listener fn);
  void RemoveListener(const std::string& id);
  // Calls every listener once, in no fixed order, on the caller's thread;
  // returns how many were called.
  int64_t DoDispatch(const std::any& sender, const corekit::Args& values) const;

  const std::string& Id() const { return id_; }
  bool Empty() const;

 private:
  const std::string id_;
  mutable std::mutex mu_;
  std::unordered_map<std::string, std::shared_ptr<const Listener>> listeners_;  // guarded by mu_
};

}  // namespace PrjHttpUtils
