#include "corekit/chantask/chan_task.h"

#include <algorithm>
#include <vector>

#include "corekit/catch_panic.h"
#include "corekit/format.h"

namespace chantask {

ChanTask::ChanTask(int64_t capacity) : taskChan(static_cast<size_t>(std::max<int64_t>(capacity, 1))) {}

ChanTask::~ChanTask() {
  if (!thread_.joinable()) return;
  if (thread_.get_id() == std::this_thread::get_id()) {
    thread_.detach();  // the worker's own last reference, on its way out
  } else {
    thread_.join();
  }
}

std::shared_ptr<ChanTask> NewChanTask(int64_t capacity) { return std::make_shared<ChanTask>(capacity); }

void ChanTask::start() {
  // The worker keeps its channel alive until it has run the last item.
  thread_ = std::thread([self = shared_from_this()] { self->workerLoop(); });
}

void ChanTask::workerLoop() {
  corekit::DeferCatchPanic([this] {
    for (chanTaskItem item; taskChan.PopWait(item) == tasks::PopStatus::kOk;) {
      popcnt.fetch_add(1);
      if (item.fn) corekit::DeferCatchPanic([&] { item.fn(item.args); });
      item = chanTaskItem{};
    }
  });
  std::lock_guard lk(done_mu_);
  done_ = true;
  done_cv_.notify_all();
}

corekit::Error ChanTask::pushItem(chanTaskItem item) {
  if (IsTerminated() || !taskChan.Push(std::move(item), timeout)) {
    pushfailcnt.fetch_add(1);
    return corekit::NewError("ChanTask->PushTask timeout");
  }
  pushcnt.fetch_add(1);
  return {};
}

std::string ChanTask::StatusString() const {
  const int32_t push = pushcnt.load(), pop = popcnt.load();
  return corekit::Sprintf("%d-%d=%d, fail:%d", push, pop, push - pop, pushfailcnt.load());
}

void ChanTask::requestStop() {
  terminated.store(1);
  // Closing ends the queue after what it holds: those items still run,
  // later pushes fail at once.
  taskChan.Close();
}

void ChanTask::Stop() {
  requestStop();
  if (thread_.get_id() == std::this_thread::get_id()) return;
  std::unique_lock lk(done_mu_);
  // Every item queued runs first; a stuck item holds Stop as long.
  done_cv_.wait(lk, [&] { return done_ || !thread_.joinable(); });
}

std::shared_ptr<ChanTaskHub> NewChanTaskHub() { return std::make_shared<ChanTaskHub>(); }

ChanTaskHub::~ChanTaskHub() {
  for (auto& [name, ch] : lst) ch->requestStop();
}

ChanTaskHub& DefaultChanTaskHub() {
  static auto* hub = new ChanTaskHub;
  return *hub;
}

std::pair<std::shared_ptr<ChanTask>, int32_t> ChanTaskHub::CheckGetChanTask(const std::string& name,
                                                                             int64_t capacity) {
  {
    std::shared_lock rl(lk);
    if (auto it = lst.find(name); it != lst.end()) return {it->second, it->second->refcnt.fetch_add(1) + 1};
  }
  std::unique_lock wl(lk);
  if (auto it = lst.find(name); it != lst.end()) return {it->second, it->second->refcnt.fetch_add(1) + 1};
  auto ch = NewChanTask(capacity);
  ch->start();
  ch->refcnt = 1;
  lst.emplace(name, ch);
  return {ch, 1};
}

bool ChanTaskHub::ReleaseChanTask(const std::string& name) {
  std::shared_ptr<ChanTask> ch;
  {
    std::shared_lock rl(lk);
    auto it = lst.find(name);
    if (it == lst.end()) return false;
    ch = it->second;
    if (ch->refcnt.fetch_sub(1) - 1 != 0) return false;
  }
  // Decided again under the write lock: a user who took the channel in
  // between keeps it.
  std::unique_lock wl(lk);
  auto it = lst.find(name);
  if (it == lst.end() || it->second != ch || ch->refcnt.load() != 0) return false;
  lst.erase(it);
  ch->requestStop();
  return true;
}

std::string ChanTaskHub::StatusDetails(int64_t mode) const {
  std::vector<std::pair<std::string, std::shared_ptr<ChanTask>>> sel;
  {
    std::shared_lock rl(lk);
    for (const auto& [name, ch] : lst) {
      if (mode == 1 || ch->Remain() > 0) sel.emplace_back(name, ch);
    }
  }
  std::sort(sel.begin(), sel.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string out;
  for (const auto& [name, ch] : sel) {
    if (!out.empty()) out += "\n";
    const int32_t push = ch->pushcnt.load(), pop = ch->popcnt.load();
    out += corekit::Sprintf("%s(%d) %d-%d=%d", name, ch->refcnt.load(), push, pop, push - pop);
  }
  return out;
}

}  // namespace chantask
