// Serial task channels: queued functions run one after another on the
// channel's own thread, in queue order. Channels are shared by name through
// a hub that creates a channel on first demand, counts its users and stops
// it after the last user's release, once the work already queued has run.
//
// Thread-safe.
#pragma once

#include <any>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>

#include "corekit/args.h"
#include "corekit/error.h"
#include "corekit/tasks/bounded_chan.h"

namespace chantask {

using chanTaskFunc = std::function<void(const corekit::Args& args)>;

struct chanTaskItem {
  chanTaskFunc fn;
  corekit::Args args;
};

class ChanTask : public std::enable_shared_from_this<ChanTask> {
 public:
  // Not started; see NewChanTask.
  explicit ChanTask(int64_t capacity);
  // Joins the worker (detaches it when the worker itself drops the last
  // reference).
  ~ChanTask();
  ChanTask(const ChanTask&) = delete;
  ChanTask& operator=(const ChanTask&) = delete;

  // Queues fn with the arguments, waiting at most 1 s for room; fails with
  // "ChanTask->PushTask timeout" on timeout or once stopped (nothing runs).
  template <class... T>
  corekit::Error PushTask(chanTaskFunc fn, T&&... args) {
    return pushItem(chanTaskItem{std::move(fn), corekit::MakeArgs(std::forward<T>(args)...)});
  }
  // Items queued and not yet taken.
  int32_t Remain() const { return pushcnt.load() - popcnt.load(); }
  bool IsTerminated() const { return terminated.load() == 1; }
  // "%d-%d=%d, fail:%d"
  std::string StatusString() const;
  // Refuses further pushes, lets the worker run what is queued and returns
  // when it has ended (at once when called from the worker itself).
  void Stop();
  // Starts the worker thread.
  void start();

  std::atomic<int32_t> refcnt{0};
  std::atomic<int32_t> pushcnt{0};
  std::atomic<int32_t> popcnt{0};
  std::atomic<int32_t> pushfailcnt{0};

 private:
  friend class ChanTaskHub;
  corekit::Error pushItem(chanTaskItem item);
  // Ends the queue; the worker drains it and ends.
  void requestStop();
  void workerLoop();

  const corekit::Duration timeout = corekit::Second;
  std::atomic<int8_t> terminated{0};
  tasks::BoundedChan<chanTaskItem> taskChan;
  std::mutex done_mu_;
  std::condition_variable done_cv_;
  bool done_ = false;  // guarded by done_mu_: the worker has ended
  std::thread thread_;
};

std::shared_ptr<ChanTask> NewChanTask(int64_t capacity);

class ChanTaskHub {
 public:
  ChanTaskHub() = default;
  // Stops the channels still held; their queued work still runs.
  ~ChanTaskHub();
  ChanTaskHub(const ChanTaskHub&) = delete;
  ChanTaskHub& operator=(const ChanTaskHub&) = delete;

  // The channel of name (made and started on first demand with the given
  // capacity) and the number of its users after this call.
  std::pair<std::shared_ptr<ChanTask>, int32_t> CheckGetChanTask(const std::string& name, int64_t capacity);
  // true when this was the last user: the channel is removed and stops
  // after its queued work; false otherwise or for an unknown name.
  bool ReleaseChanTask(const std::string& name);
  // "%s(%d) %d-%d=%d" per channel, sorted by name, joined by "\n"; mode 1
  // lists all, any other only those with items pending.
  std::string StatusDetails(int64_t mode) const;

 private:
  mutable std::shared_mutex lk;
  std::unordered_map<std::string, std::shared_ptr<ChanTask>> lst;  // guarded by lk
};

std::shared_ptr<ChanTaskHub> NewChanTaskHub();
// The process-wide hub.
ChanTaskHub& DefaultChanTaskHub();

}  // namespace chantask
