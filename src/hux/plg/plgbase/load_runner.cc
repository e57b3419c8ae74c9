#include "hux/plg/plgbase/load_runner.h"

#include <unordered_map>
#include <utility>

#include "corekit/format.h"
#include "corekit/immortal.h"
#include "hux/goutils/utils/panic_handler.h"

namespace plgbase {
namespace {

struct Runner {
  LoadJobPtr next;       // the load waiting, or none
  bool removed = false;  // the load waiting closes the plugin of the one running
};

struct Runners {
  std::mutex mu;
  // An id is here while its runner's thread is on. Guarded by mu.
  std::unordered_map<std::string, Runner> ids;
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
    job = std::exchange(it->second.next, nullptr);
    it->second.removed = false;
    if (!job) runners().ids.erase(it);
  }
  runningID = nullptr;
}

}  // namespace

std::optional<PlgLoadResult> LoadJob::AwaitOrLeave(std::chrono::steady_clock::time_point deadline,
                                                   std::function<void(const PlgLoadResult&)> onLate) {
  std::unique_lock lock(mu_);
  if (cv_.wait_until(lock, deadline, [this] { return done_; })) return std::move(result_);
  onLate_ = std::move(onLate);
  return std::nullopt;
}

void LoadJob::Run() {
  PlgLoadResult r;
  utils::CallWithPanicHandler([&] { r = run_(); });
  Finish(std::move(r));
}

void LoadJob::Finish(PlgLoadResult r) {
  std::function<void(const PlgLoadResult&)> late;
  {
    std::lock_guard lock(mu_);
    late = std::move(onLate_);
    // Moved, not copied: the plugin is held by whoever takes the result,
    // never by the job a moment longer.
    if (!late) result_ = std::move(r);
    done_ = true;
    run_ = nullptr;
  }
  cv_.notify_all();
  if (late) late(r);
}

void SubmitLoad(const std::string& id, const LoadJobPtr& job, bool closes) {
  LoadJobPtr replaced;
  bool start = false;
  {
    std::lock_guard lock(runners().mu);
    auto [it, fresh] = runners().ids.try_emplace(id);
    start = fresh;
    if (!fresh) {
      replaced = std::exchange(it->second.next, job);
      it->second.removed = closes;
    }
  }
  if (replaced) {
    corekit::Error err = corekit::Errorf("[%s]插件有更新的配置, 本次配置不再加载", id);
    replaced->Finish({nullptr, 503, err});
  }
  if (start) utils::StartFunc2([id, job] { runLoads(id, job); });
}

bool RunsLoadOf(const std::string& id) { return runningID != nullptr && *runningID == id; }

std::string RemovedWhileRunning() {
  if (runningID == nullptr) return {};
  std::lock_guard lock(runners().mu);
  auto it = runners().ids.find(*runningID);
  return it != runners().ids.end() && it->second.removed ? *runningID : std::string();
}

bool LoadRunsFor(const std::string& id) {
  std::lock_guard lock(runners().mu);
  return runners().ids.count(id) > 0;
}

int64_t LoadsRunning() {
  std::lock_guard lock(runners().mu);
  return static_cast<int64_t>(runners().ids.size());
}

}  // namespace plgbase
