// The loads of each plugin id, run one after another on a thread of that
// id's own while their callers wait at most a while: a start stuck on a
// peer holds neither its caller (the list loader, an HTTP request, the
// stop signal), nor the loads of other ids. An id has at most one load
// running and one waiting; a newer load takes the waiting one's place.
// Thread-safe.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "hux/plg/plgbase/plug_load.h"

namespace plgbase {

// One load handed to its id's runner.
class LoadJob {
 public:
  explicit LoadJob(std::function<PlgLoadResult()> run) : run_(std::move(run)) {}

  // The load's result once it ended by deadline; else none, and onLate
  // gets the result when the load ends, on the runner's thread.
  std::optional<PlgLoadResult> AwaitOrLeave(std::chrono::steady_clock::time_point deadline,
                                            std::function<void(const PlgLoadResult&)> onLate);

  // The runner's side.
  void Run();
  void Finish(PlgLoadResult r);

 private:
  std::function<PlgLoadResult()> run_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool done_ = false;                                  // guarded by mu_
  PlgLoadResult result_;                               // guarded by mu_
  std::function<void(const PlgLoadResult&)> onLate_;   // guarded by mu_
};

using LoadJobPtr = std::shared_ptr<LoadJob>;

// Hands the job to the id's runner (started when the id has none); closes
// tells that the job closes the plugin.
void SubmitLoad(const std::string& id, const LoadJobPtr& job, bool closes);
// True on a runner's thread while it runs a load of this id: a load of
// the id from inside it runs in place.
bool RunsLoadOf(const std::string& id);
// On a runner's thread: its id when a close of that id waits behind the
// load running here (the plugin was removed while it started); else "".
std::string RemovedWhileRunning();
// Whether a load of the id is running.
bool LoadRunsFor(const std::string& id);
// Ids with a load running.
int64_t LoadsRunning();

}  // namespace plgbase
