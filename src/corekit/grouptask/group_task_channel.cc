#include "corekit/grouptask/group_task_channel.h"

#include <cstdio>

#include "corekit/clock.h"
#include "corekit/demangle.h"
#include "corekit/format.h"
#include "corekit/text_trim.h"
#include "corekit/time_text.h"

namespace grouptask {

std::string GroupKeyText(const std::any& key) {
  if (!key.has_value()) return "NIL";
  const auto& t = key.type();
  if (t == typeid(int64_t) || t == typeid(uint64_t) || t == typeid(double)) return corekit::FormatValue(key);
  if (t == typeid(std::string)) return corekit::LeftStr(std::any_cast<const std::string&>(key), 64);
  return corekit::LeftStr(corekit::Demangle(t.name()) + ":" + corekit::FormatValue(key), 64);
}

corekit::Time WallOf(int64_t steadyNanos) {
  if (steadyNanos == 0) return corekit::Time();
  return corekit::Now().Add(steadyNanos - corekit::SteadyNanos());
}

groupTaskChannel::groupTaskChannel(int32_t maxQueueSize, std::atomic<int32_t>* objCnt)
    : max_queue_size(maxQueueSize), obj_cnt_(objCnt) {
  obj_cnt_->fetch_add(1);
}

groupTaskChannel::~groupTaskChannel() { obj_cnt_->fetch_sub(1); }

void groupTaskChannel::reset(std::any gid) {
  closeflag = 0;
  currentWorkCnt = 0;
  queue_size = 0;
  push_err_n = 0;
  workMaxCnt = 1;
  id = std::move(gid);
  lastActivity = corekit::SteadyNanos();
}

std::string groupTaskChannel::IDText() const { return GroupKeyText(id); }

std::string groupTaskChannel::String() const {
  std::string out = "{";
  if (std::string idtext = corekit::LeftStr(corekit::FormatValue(id), 32); !idtext.empty()) {
    out += corekit::Sprintf("\"id\":\"%s\",", idtext);
  }
  out += corekit::Sprintf("\"current-work-n\":\"%d/%d\",\"remain\":%d,\"push-err-n\":%d}",
                          currentWorkCnt.load(), workMaxCnt, queue_size.load(), push_err_n.load());
  return out;
}

std::string groupTaskChannel::StatusString() const {
  std::string out = corekit::Sprintf("id: %s\n", IDText());
  if (uint64_t tid = lastThreadId.load(); tid != 0) out += corekit::Sprintf("lastgoid:%d\n", tid);
  out += corekit::Sprintf("last_exec_start_t: %s (%d ms)\n",
                          corekit::DateTimeString2(WallOf(lastExecStartT.load())),
                          GetBusyDuration() / corekit::Millisecond);
  out += corekit::Sprintf("last_activity:%s\n", corekit::DateTimeString2(WallOf(lastActivity.load())));
  out += corekit::Sprintf("work: [%d], %d/%d(max)\n", task_current_busy_cnt.load(), currentWorkCnt.load(),
                          workMaxCnt);
  out += corekit::Sprintf("task: %d (remain), %d(push fail)\n", queue_size.load(), push_err_n.load());
  out += corekit::Sprintf("tagstr:%s\n", tagstr);
  std::lock_guard lk(mu_);
  if (has_last_push_fail_) out += corekit::Sprintf("last_push_fail_callstack:%s\n", last_push_fail_callstack_);
  if (!last_push_callstack_.empty()) out += corekit::Sprintf("last_push_callstack:%s\n", last_push_callstack_);
  return out;
}

corekit::Duration groupTaskChannel::GetBusyDuration() const {
  if (task_current_busy_cnt.load() == 0) return 0;
  return corekit::SteadyNanos() - lastExecStartT.load();
}

corekit::Error groupTaskChannel::push(const std::any& gid, const std::shared_ptr<groupTaskRec>& rec) {
  // Counted before closeflag is read; the clean-up sets closeflag before
  // it reads queue_size, so one of the two sees the other.
  const int32_t n = queue_size.fetch_add(1) + 1;
  if (closeflag.load() != 0) {
    queue_size.fetch_sub(1);
    push_err_n.fetch_add(1);
    return corekit::Errorf("队列[%v]被标记为不可用,请重新进行压入！", gid);
  }
  if (n > max_queue_size) {
    queue_size.fetch_sub(1);
    push_err_n.fetch_add(1);
    recordPushFail(*rec);
    return corekit::Errorf("队列[%v]超过堆积数量[%d]！", gid, max_queue_size);
  }
  recordPush(*rec);  // before the push: a run may take and clear rec at once
  std::lock_guard lk(q_mu_);
  dataQueue.push_back(rec);
  return {};
}

std::shared_ptr<groupTaskRec> groupTaskChannel::pop() {
  for (;;) {
    std::shared_ptr<groupTaskRec> rec;
    {
      std::lock_guard lk(q_mu_);
      if (dataQueue.empty()) return nullptr;
      rec = std::move(dataQueue.front());
      dataQueue.pop_front();
    }
    if (!rec->take()) continue;  // withdrawn by its poster
    queue_size.fetch_sub(1);
    return rec;
  }
}

bool groupTaskChannel::hasQueued() const {
  std::lock_guard lk(q_mu_);
  return !dataQueue.empty();
}

void groupTaskChannel::clearQueue() {
  std::deque<std::shared_ptr<groupTaskRec>> old;
  std::lock_guard lk(q_mu_);
  old.swap(dataQueue);
}

bool groupTaskChannel::withdraw(groupTaskRec& rec) {
  if (!rec.withdraw()) return false;
  queue_size.fetch_sub(1);
  return true;
}

bool groupTaskChannel::tryClaim() {
  if (workMaxCnt == 0) {
    currentWorkCnt.fetch_add(1);
    return true;
  }
  if (currentWorkCnt.load() >= workMaxCnt) return false;
  if (currentWorkCnt.fetch_add(1) + 1 > workMaxCnt) {
    currentWorkCnt.fetch_sub(1);
    return false;
  }
  return true;
}

bool groupTaskChannel::claimTaken() const { return workMaxCnt != 0 && currentWorkCnt.load() >= workMaxCnt; }

void groupTaskChannel::endWork() {
  const int32_t n = currentWorkCnt.fetch_sub(1) - 1;
  if (n == 0) lastActivity = corekit::SteadyNanos();
  if (n < 0) {
    std::fputs(corekit::Sprintf("[BUG][%v]endWork cnt err:%d, (%d)\r\n", id, n, currentWorkCnt.load()).c_str(),
               stderr);
  }
}

void groupTaskChannel::markExecStart(uint64_t threadID) {
  lastExecStartT = corekit::SteadyNanos();
  lastThreadId = threadID;
}

bool groupTaskChannel::hasPushFail() const {
  std::lock_guard lk(mu_);
  return has_last_push_fail_;
}

void groupTaskChannel::recordPush(const groupTaskRec& rec) {
  if (rec.CallStack.empty() && !last_push_has_stack_.load(std::memory_order_relaxed)) return;
  std::lock_guard lk(mu_);
  last_push_callstack_ = rec.CallStack;
  last_push_has_stack_.store(!rec.CallStack.empty(), std::memory_order_relaxed);
}

void groupTaskChannel::recordPushFail(const groupTaskRec& rec) {
  std::lock_guard lk(mu_);
  has_last_push_fail_ = true;
  last_push_fail_callstack_ = rec.CallStack;
}

}  // namespace grouptask
