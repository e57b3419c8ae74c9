// Variables fetched from URLs by "utils.app.vars". A variable URL answers
// the value as plain text, or a JSON object {"code": integer, "msg": text,
// "val": text} whose "code" 0 (or none) gives "val" and any other code
// fails with "msg".
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "corekit/error.h"
#include "corekit/format.h"
#include "corekit/time.h"
#include "hux/goutils/utils/cycle_list.h"

namespace plgutils {

// (error, value). A plain reply "err" fails with "response err from
// server", a longer one beginning with "err" with the whole reply; an
// empty reply is the empty value. Blocks on the fetch; thread-safe.
std::pair<corekit::Error, std::string> GetUrlVarRawValue(const std::string& url);

// One URL variable. Reloads are serialised by lk; the value, its time and
// the owner are read and changed under a short lock of their own, so a
// status page never waits for a fetch. Thread-safe.
class VarFromURLItem {
 public:
  // owner: the message history of the plugin the variable belongs to.
  VarFromURLItem(std::shared_ptr<utils::SyncCycleList> owner, std::string key, std::string url);

  // Fetches the value; false (with a message) when the fetch fails. A new
  // value is stored with the time of the change (and a message).
  bool Reload();
  // The owner is dropped: messages go nowhere from now on.
  void Detach();
  std::string Value() const;
  corekit::Time Uptime() const;

  template <class... T>
  void LogMsg(std::string_view format, T&&... args) {
    if (auto list = Owner()) list->LogMsg(format, std::forward<T>(args)...);
  }

  const std::string key;
  const std::string url;

 private:
  std::shared_ptr<utils::SyncCycleList> Owner() const;

  std::mutex lk;
  mutable std::mutex mu_;
  std::shared_ptr<utils::SyncCycleList> owner;  // guarded by mu_
  std::string val;                              // guarded by mu_
  corekit::Time uptime;                         // guarded by mu_
};

}  // namespace plgutils
