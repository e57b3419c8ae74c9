/*
 * Takes commands from other threads through a queue and applies them on one patrol thread, which
 * also runs the entries that are due. The queuing calls pack their values behind a code; loop pops
 * a command, applyCmd casts the values back and changes lst, and pass walks lst once per tick.
 * Since only that thread touches lst once it runs, lst needs no lock. CheckStart starts the
 * thread; the destructor closes the queue and joins it.
 */
#include "corekit/tasks/patrol_task.h"

#include <algorithm>

#include "corekit/any_key.h"
#include "corekit/catch_panic.h"

namespace tasks {
namespace {

using Clock = std::chrono::steady_clock;

// A value of type T at cmd[i], or null.
template <class T>
const T* Arg(const corekit::Args& cmd, size_t i) {
  // The pointer form of any_cast gives null for another type instead of throwing. The match is
  // exact: an int does not pass as int64_t.
  return i < cmd.size() ? std::any_cast<T>(&cmd[i]) : nullptr;
}

const corekit::Args& EmptyArgs() {
  static const corekit::Args* empty = new corekit::Args;
  return *empty;
}

}  // namespace

PatrolTask::PatrolTask() { lst.reserve(1024); }

// stopping_ makes loop leave without applying what is still queued; Close alone would let it drain
// first, but is needed to wake a waiting pop. REQUIRES: not run on the patrol thread, which cannot
// join itself.
PatrolTask::~PatrolTask() {
  stopping_.store(true);
  cmdChan.Close();
  std::lock_guard lk(thread_mu_);
  if (thread_.joinable()) thread_.join();
}

std::shared_ptr<PatrolTask> NewPatrolTask() { return std::make_shared<PatrolTask>(); }

void PatrolTask::CheckStart() {
  int32_t idle = 0;
  // Of several concurrent callers, only the one that turns 0 into 1 starts a thread.
  if (!startFlag.compare_exchange_strong(idle, 1)) return;
  std::lock_guard lk(thread_mu_);
  // A thread that ended on a failure has reset startFlag; reap it first.
  if (thread_.joinable()) thread_.join();
  thread_ = std::thread([this] {
    corekit::DeferCatchPanic([this] { loop(); });
    startFlag.store(0);
  });
}

// Runs on the caller's thread, so a bad id fails there and is not queued.
std::any PatrolTask::CheckedID(std::any id) {
  id = corekit::CanonicalAny(std::move(id));
  (void)corekit::AnyHash(id);  // throws for a kind that cannot be compared
  return id;
}

corekit::Error PatrolTask::DelTask(std::any id) {
  return innerPushCmd(corekit::MakeArgs(kPatrolCmdDel, CheckedID(std::move(id))));
}

corekit::Error PatrolTask::AddTaskOnceA1(patrolA1Func fn, std::any value) {
  return innerPushCmd(corekit::MakeArgs(kPatrolCmdCallA1, std::move(fn), std::move(value)));
}

// An empty Error means queued, not yet applied. Push also fails on a closed queue, which gives the
// same message.
corekit::Error PatrolTask::innerPushCmd(corekit::Args cmd) {
  if (!cmdChan.Push(std::move(cmd), timeout)) return corekit::NewError("PatrolTask:push cmd chan timeout!");
  return {};
}

void PatrolTask::loop() {
  const auto tick = std::chrono::nanoseconds(tick_);
  auto next = Clock::now() + tick;
  while (!stopping_.load()) {
    corekit::Args cmd;
    PopStatus st = cmdChan.PopUntil(cmd, next);
    if (st == PopStatus::kClosed) return;
    if (st == PopStatus::kOk) applyCmd(cmd);
    // Checked after each command, so a steady flow of them cannot hold off a pass.
    if (Clock::now() < next) continue;
    // With a 100 ms tick, a pass due at 0 that ends at 350 ms sets next to max(100, 350) = 350:
    // one pass follows at once, not three.
    pass();
    // Ticks missed during a long pass collapse into the next one.
    next = std::max(next + tick, Clock::now());
  }
}

void PatrolTask::pass() {
  for (auto& it : lst) {
    int32_t idle = 0;
    if (!it->busyflag.compare_exchange_strong(idle, 1)) continue;
    struct Clear {
      std::atomic<int32_t>& flag;
      // Resets the flag on every way out, including the continue for an entry that is not due.
      ~Clear() { flag.store(0); }
    } clear{it->busyflag};
    if (corekit::SteadyNow() - it->lastExec < std::chrono::nanoseconds(it->minInterval)) continue;
    bool done = false;
    // A failing entry keeps its old lastExec, so it is due again next tick.
    corekit::DeferCatchPanic([&] {
      // cb may add or delete entries: that only queues a command, so lst does not change under
      // this walk.
      it->cb(it->id, it->args);
      done = true;
    });
    if (done) it->lastExec = corekit::SteadyNow();
  }
}

void PatrolTask::applyCmd(const corekit::Args& cmd) {
  const int64_t* code = Arg<int64_t>(cmd, 0);
  // innerPushCmd accepts any values, so a malformed command is dropped here and below without a
  // report.
  if (!code) return;
  switch (*code) {
    case kPatrolCmdAdd: {
      const auto* interval = Arg<corekit::Duration>(cmd, 2);
      const auto* cb = Arg<patrolcb>(cmd, 3);
      const auto* args = Arg<corekit::Args>(cmd, 4);
      if (cmd.size() < 2 || !interval || !cb) return;
      auto found = std::find_if(lst.begin(), lst.end(),
                                [&](const auto& it) { return corekit::AnyEqual(it->id, cmd[1]); });
      patrolItem* it = nullptr;
      if (found != lst.end()) {
        // A known id keeps its place and its lastExec: added at 0 s with a 10 s interval and again
        // at 6 s, it is still due at 10 s.
        it = found->get();
      } else {
        // Held by pointer because the atomic in patrolItem cannot be moved when the vector grows.
        lst.push_back(std::make_unique<patrolItem>());
        it = lst.back().get();
        it->id = cmd[1];
        it->lastExec = corekit::SteadyNow();
      }
      it->minInterval = *interval;
      it->cb = *cb;
      it->args = args ? *args : corekit::Args{};
      return;
    }
    case kPatrolCmdDel: {
      if (cmd.size() < 2) return;
      auto found = std::find_if(lst.begin(), lst.end(),
                                [&](const auto& it) { return corekit::AnyEqual(it->id, cmd[1]); });
      // An unknown id is no error; the entries that remain keep their order.
      if (found != lst.end()) lst.erase(found);
      return;
    }
    // One-off calls are caught like entries: a failing one must not end
    // the thread every periodic job of the process runs on.
    case kPatrolCmdRunOnce: {
      const auto* cb = Arg<patrolcb>(cmd, 2);
      const auto* args = Arg<corekit::Args>(cmd, 3);
      // An empty std::function would throw when called, so it is skipped like a missing one.
      if (cmd.size() < 2 || !cb || !*cb) return;
      corekit::DeferCatchPanic([&] { (*cb)(cmd[1], args ? *args : EmptyArgs()); });
      return;
    }
    case kPatrolCmdCallA1: {
      const auto* fn = Arg<patrolA1Func>(cmd, 1);
      if (!fn || !*fn) return;
      corekit::DeferCatchPanic([&] { (*fn)(cmd.size() > 2 ? cmd[2] : std::any()); });
      return;
    }
    default:
      return;
  }
}

namespace {

// Never destroyed: the patrol thread serves the process to its end.
std::shared_ptr<PatrolTask>* DefaultPatrolSlot() {
  // A local static is initialised once; concurrent first callers wait until the task exists and
  // CheckStart has returned.
  static auto* slot = [] {
    auto* p = new std::shared_ptr<PatrolTask>(NewPatrolTask());
    (*p)->CheckStart();
    return p;
  }();
  return slot;
}

}  // namespace

bool checkDefaultPatrol() { return DefaultPatrolSlot() && *DefaultPatrolSlot(); }

std::shared_ptr<PatrolTask> DefaultPatrolTask() {
  if (!checkDefaultPatrol()) throw corekit::Panic("DefaultPatrolTask创建失败!!!");
  return *DefaultPatrolSlot();
}

}  // namespace tasks
