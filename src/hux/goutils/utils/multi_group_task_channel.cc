/*
 * Holds one key's queue and the claims that limit how many threads run it. Push and Pop work under
 * q_mu_, while claims are an atomic count raised by tryBeginWork and lowered by endWork. A thread
 * takes a claim, stamps the start, pops until the queue is empty and gives the claim back. state
 * is 0 while the channel is usable; tryMarkCleanup sets it to 1, after which Push refuses until
 * reset. The rest builds status texts and, in debug mode, keeps call stacks and a short trace of
 * claims.
 */
#include "hux/goutils/utils/multi_group_task_channel.h"

#include <cstdio>

#include "corekit/clock.h"
#include "corekit/format.h"
#include "corekit/grouptask/group_task_channel.h"
#include "hux/goutils/utils/convert_helpers.h"
#include "hux/goutils/utils/json_builder.h"
#include "hux/goutils/utils/panic_handler.h"
#include "hux/goutils/utils/text_affix.h"
#include "hux/goutils/utils/time_helpers.h"

namespace utils {

using corekit::SteadyNanos;
using grouptask::WallOf;

namespace {

constexpr int32_t kEntryInfoMax = 20;

void WriteStderr(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stderr); }

}  // namespace

multi_group_task_channel::multi_group_task_channel(int32_t maxQueueSize, std::atomic<int32_t>* objCnt)
    : max_queue_size(maxQueueSize), obj_cnt_(objCnt) {
  // Decided once per object: a channel made while debug mode is off does not trace later either,
  // so users of entryInfo have to test it for null.
  if (DebugModeOn()) {
    entryInfo = std::make_unique<SyncCycleList>();
    entryInfo->ConfigMaxSize(kEntryInfoMax);
  }
  obj_cnt_->fetch_add(1);
}

// The counter belongs to the executor and must outlive the channel; MultiGroupTask declares it
// ahead of its map, pool and notification queues, so it is destroyed after them.
multi_group_task_channel::~multi_group_task_channel() { obj_cnt_->fetch_sub(1); }

// Reopens an object for a new key. max_queue_size stays as constructed, which is why
// takeChannelObject compares it.
void multi_group_task_channel::reset(std::any key, int32_t maxWork) {
  std::lock_guard lk(q_mu_);
  state = 0;
  task_current_work_cnt = 0;
  work_max_cnt = maxWork < 0 ? 1 : maxWork;
  push_cnt = 0;
  queue_size = 0;
  push_err_n = 0;
  id = std::move(key);
  // Idle time starts now; left at 0, it would make tryMarkCleanup refuse a key that never gets a
  // run.
  last_activity = SteadyNanos();
}

corekit::Error multi_group_task_channel::Push(const MultiGroupTaskRecPtr& rec) {
  {
    std::unique_lock lk(q_mu_);
    // Read under q_mu_, where tryMarkCleanup writes it: either the task is queued first and
    // prevents the mark, or the mark comes first and the task is refused.
    if (state.load() != 0) {
      lk.unlock();
      push_err_n.fetch_add(1);
      return corekit::Errorf("队列[%v]被标记为不可用,请重新进行压入！", id);
    }
    // With a limit of 100, the 101st waiting task is refused. The lock is dropped before the error
    // is built and the stack recorded, so neither holds up other users of the queue.
    if (queue_size.load() >= max_queue_size) {
      lk.unlock();
      push_err_n.fetch_add(1);
      recordPushFail(*rec);
      return corekit::Errorf("队列[%v]超过堆积数量[%d]！", id, max_queue_size);
    }
    // Recorded first: a run may take and clear the record at once.
    recordPush(*rec);
    dataQueue.push_back(rec);
    push_cnt.fetch_add(1);
    queue_size.fetch_add(1);
  }
  last_push_T = SteadyNanos();
  return {};
}

MultiGroupTaskRecPtr multi_group_task_channel::Pop() {
  MultiGroupTaskRecPtr rec;
  {
    std::lock_guard lk(q_mu_);
    if (dataQueue.empty()) return nullptr;
    rec = std::move(dataQueue.front());
    dataQueue.pop_front();
    queue_size.fetch_sub(1);
  }
  last_pop_T = SteadyNanos();
  return rec;
}

void multi_group_task_channel::trace(const std::string& line) {
  if (entryInfo) entryInfo->Push(corekit::MakeArgs(line));
}

// Adds first and checks afterwards. With a limit of 1, two threads may both read 0 and add; they
// get n = 1 and n = 2, and the second takes its claim back. A limit of 0 admits everyone.
bool multi_group_task_channel::tryBeginWork() {
  if (queue_size.load() == 0) return false;
  const int32_t max = work_max_cnt.load();
  if (max != 0 && task_current_work_cnt.load() >= max) return false;
  const int32_t n = task_current_work_cnt.fetch_add(1) + 1;
  if (max == 0 || n <= max) {
    if (entryInfo) {
      trace(corekit::Sprintf("+[%d]tryBeginWork :%d (%d)", GetCurrentThreadID(), n, task_current_work_cnt.load()));
    }
    return true;
  }
  const int32_t back = task_current_work_cnt.fetch_sub(1) - 1;
  if (entryInfo) trace(corekit::Sprintf("-[%d]tryBeginWork fail :%d (%d)", GetCurrentThreadID(), back, n));
  return false;
}

void multi_group_task_channel::endWork() {
  const int32_t before = task_current_work_cnt.fetch_sub(1);
  const int32_t n = before - 1;
  if (entryInfo) {
    trace(corekit::Sprintf("-[%d]endWork : %d -> %d (%d)", GetCurrentThreadID(), before, n,
                           task_current_work_cnt.load()));
  }
  // Only the last claim to go stamps the time, so idleness counts from the end of the last run.
  if (before == 1) last_activity = SteadyNanos();
  if (n >= 0) return;
  if (entryInfo) {
    WriteStderr(corekit::Sprintf("[BUG][%v]endWork cnt err:%d, (%d), debuginfo \n %s\r\n", id, n,
                                 task_current_work_cnt.load(), entryText()));
  } else {
    WriteStderr(corekit::Sprintf("[BUG][%v]endWork cnt err:%d, (%d)\r\n", id, n, task_current_work_cnt.load()));
  }
}

// The claim must go back before queue_size is read. PostTask does the reverse, raising queue_size
// and then reading the claims, so a poster that saw the claim still held has its task seen here.
// If tryBeginWork fails, the queue is empty again or other threads hold the claims.
bool multi_group_task_channel::endWorkAndRecheck() {
  endWork();
  return queue_size.load() > 0 && tryBeginWork();
}

// A snapshot taken without a lock: enough to decide whether to wake a thread, but only
// tryBeginWork grants a claim.
bool multi_group_task_channel::claimFree() const {
  const int32_t max = work_max_cnt.load();
  return max == 0 || task_current_work_cnt.load() < max;
}

bool multi_group_task_channel::needWorker() const { return claimFree() && queue_size.load() > 0; }

bool multi_group_task_channel::tryMarkCleanup(double secs) {
  std::lock_guard lk(q_mu_);
  const int64_t activity = last_activity.load();
  if (queue_size.load() > 0 || task_current_work_cnt.load() > 0 || activity == 0) return false;
  // Exactly secs is not enough: at 120, a key idle for 120 s stays.
  if (static_cast<double>(SteadyNanos() - activity) / corekit::Second <= secs) return false;
  int32_t usable = 0;
  return state.compare_exchange_strong(usable, 1);
}

void multi_group_task_channel::markExecStart(uint64_t threadID) {
  last_exec_start_T = SteadyNanos();
  last_goroute_id = threadID;
}

// Measures a run, which may cover many tasks, and counts from the newest markExecStart when
// several claims are active.
corekit::Duration multi_group_task_channel::GetBusyDuration() const {
  if (task_current_busy_cnt.load() == 0) return 0;
  return SteadyNanos() - last_exec_start_T.load();
}

std::string multi_group_task_channel::IDText() const { return GroupKeyText(id); }

std::string multi_group_task_channel::String() const {
  JSONBuilder b = NewJSONBuilder();
  b.ObjectBegin();
  if (std::string idtext = LeftStr(corekit::FormatValue(id), 32); !idtext.empty()) {
    b.Add("id", idtext);
    b.Spliter();
  }
  b.AddValues(corekit::MakeArgs("current-work-n", task_current_work_cnt.load(), "max-allow-work-n",
                                work_max_cnt.load(), "remain", queue_size.load(), "push-err-n", push_err_n.load()));
  b.ObjectEnd();
  return b.String();
}

std::string multi_group_task_channel::StatusString() const {
  std::string out = corekit::Sprintf("id: %s\n", IDText());
  if (uint64_t tid = last_goroute_id.load(); tid != 0) out += corekit::Sprintf("lastgoid:%d\n", tid);
  out += corekit::Sprintf("last_exec_start_t: %s (%d ms)\n", DateTimeString2(WallOf(last_exec_start_T.load())),
                          GetBusyDuration() / corekit::Millisecond);
  out += corekit::Sprintf("last_activity:%s\n", DateTimeString2(WallOf(last_activity.load())));
  out += corekit::Sprintf("work: [%d], %d/%d(max)\n", task_current_busy_cnt.load(), task_current_work_cnt.load(),
                          work_max_cnt.load());
  out += corekit::Sprintf("task: %d (remain), %d(push fail)\n", queue_size.load(), push_err_n.load());
  out += corekit::Sprintf("tagstr:%s\n", tagstr);
  // mu_ covers only the recorded stacks; the counters above are separate atomic reads and may not
  // match each other.
  std::lock_guard lk(mu_);
  if (has_last_push_fail_) out += corekit::Sprintf("last_push_fail_callstack:%s\n", last_push_fail_callstack_);
  if (!last_push_callstack_.empty()) out += corekit::Sprintf("last_push_callstack:%s\n", last_push_callstack_);
  return out;
}

bool multi_group_task_channel::hasPushFail() const {
  std::lock_guard lk(mu_);
  return has_last_push_fail_;
}

std::string multi_group_task_channel::entryText() const {
  std::string out;
  if (!entryInfo) return out;
  entryInfo->Range([&](const corekit::Args& values) {
    for (const auto& v : values) out += corekit::FormatValue(v);
    out += "\r\n";
    return true;
  });
  return out;
}

void multi_group_task_channel::recordPush(const MultiGroupTaskRec& rec) {
  // Without debug stacks a post skips mu_ altogether. If the previous push left a stack, a push
  // without one still goes on to clear it, so the text describes the latest push. Push calls this
  // with q_mu_ held, so code holding mu_ must not take q_mu_.
  if (rec.CallStack.empty() && !last_push_has_stack_.load(std::memory_order_relaxed)) return;
  std::lock_guard lk(mu_);
  last_push_callstack_ = rec.CallStack;
  last_push_has_stack_.store(!rec.CallStack.empty(), std::memory_order_relaxed);
}

void multi_group_task_channel::recordPushFail(MultiGroupTaskRec& rec) {
  if (DebugModeOn() && rec.CallStack.empty()) rec.CallStack = GetCallStack();
  std::lock_guard lk(mu_);
  // A flag of its own, because the stack may be empty outside debug mode.
  has_last_push_fail_ = true;
  last_push_fail_callstack_ = rec.CallStack;
}

}  // namespace utils
