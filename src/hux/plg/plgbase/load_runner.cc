#include "hux/plg/plgbase/load_runner.h"

#include <unordered_map>
#include <utility>

#include "corekit/format.h"
#include "corekit/immortal.h"
#include "hux/goutils/utils/panic_handler.h"

namespace plgbase {
namespace {

struct Runners {
  std::mutex mu;
  // An id is here while its runner's thread is on, with the load waiting
  // next (or none). Guarded by mu.
  std::unordered_map<std::string, LoadJobPtr> ids;
};

// Never destroyed: a runner stuck in a start may outlive the exit path.
Runners& runners() {
  static Runners& r = corekit::Immortal<Runners>();
  return r;
}

thread_local const std::string* runningID = nullptr;

void runLoads(std::string id, LoadJobPtr job) {
  runningID = &id;
  while (job) {
    job->Run();
    std::lock_guard lock(runners().mu);
    auto it = runners().ids.find(id);
    job = std::exchange(it->second, nullptr);
    if (!job) runners().ids.erase(it);
  }
  runningID = nullptr;
}

}  // namespace

std::optional<PlgLoadResult> LoadJob::AwaitOrLeave(std::chrono::steady_clock::time_point deadline, bool whileRunning,
                                                   std::function<void(const PlgLoadResult&)> onLate) {
  std::unique_lock lock(mu_);
  for (;;) {
    if (done_) return result_;
    const bool past = std::chrono::steady_clock::now() >= deadline;
    if (past && !(whileRunning && running_)) break;
    // Woken at each change; the deadline is looked at again at least each second.
    cv_.wait_until(lock, past ? std::chrono::steady_clock::now() + std::chrono::seconds(1) : deadline);
  }
  onLate_ = std::move(onLate);
  return std::nullopt;
}

void LoadJob::Run() {
  {
    std::lock_guard lock(mu_);
    running_ = true;
  }
  cv_.notify_all();
  PlgLoadResult r;
  utils::CallWithPanicHandler([&] { r = run_(); });
  Finish(std::move(r));
}

void LoadJob::Finish(PlgLoadResult r) {
  std::function<void(const PlgLoadResult&)> late;
  {
    std::lock_guard lock(mu_);
    result_ = r;
    done_ = true;
    late = std::move(onLate_);
    run_ = nullptr;
  }
  cv_.notify_all();
  if (late) late(r);
}

void SubmitLoad(const std::string& id, const LoadJobPtr& job) {
  LoadJobPtr replaced;
  bool start = false;
  {
    std::lock_guard lock(runners().mu);
    auto [it, fresh] = runners().ids.try_emplace(id);
    start = fresh;
    if (!fresh) replaced = std::exchange(it->second, job);
  }
  if (replaced) {
    corekit::Error err = corekit::Errorf("[%s]插件有更新的配置, 本次配置不再加载", id);
    replaced->Finish({nullptr, 503, err});
  }
  if (start) utils::StartFunc2([id, job] { runLoads(id, job); });
}

bool RunsLoadOf(const std::string& id) { return runningID != nullptr && *runningID == id; }

int64_t LoadsRunning() {
  std::lock_guard lock(runners().mu);
  return static_cast<int64_t>(runners().ids.size());
}

}  // namespace plgbase
