// Status texts of the grouped task executor.
#include <algorithm>
#include <tuple>
#include <vector>

#include "corekit/format.h"
#include "hux/goutils/utils/multi_group_task.h"

namespace utils {

std::string MultiGroupTask::StatusSimpleString() const {
  std::string out = corekit::Sprintf("group:%d", channel_size.load());
  const uint8_t type = workType.load();
  if (type >= 2) {
    // The shared pointer is copied under the lock and used after it is released: the copy keeps
    // the pool alive, and the lock is not held while the pool builds its text.
    std::shared_ptr<TaskPool> pool;
    {
      std::lock_guard lock(poolPtrMu_);
      pool = taskPool;
    }
    // Loaded once, so that the null test and both calls below use the same pointer. Without a
    // channel the text shows 0/0.
    const NotifyChan* chan = postTaskChan.load();
    out += corekit::Sprintf(", workers[2]:%s, task:%d, cmdpost-chan-size:%d/%d", pool ? pool->Status() : "",
                            taskcnt.load(), chan ? chan->Size() : 0, chan ? chan->Capacity() : 0);
  } else {
    out += corekit::Sprintf(", workers[%d]:%d (%d->%d), task:%d", type, worker_num.load(), config_min_work_num.load(),
                            config_max_work_num.load(), taskcnt.load());
  }
  out += corekit::Sprintf(", push:%s, pop:%s, pushfail:%d", Monitor_push->Info(), Monitor_Pop->Info(),
                          pushfailcnt.load());
  return out;
}

std::string MultiGroupTask::StatusString() const {
  std::string out = isTerminated.load() != 0 ? "状态:停止\r\n" : "状态:开启\r\n";
  out += corekit::Sprintf("组数量:%d\r\n", channel_size.load());
  out += corekit::Sprintf("信号组数量:%d, 信号数量:%d\r\n", SignGroupCount(), SignCount());
  const uint8_t type = workType.load();
  if (type >= 2) {
    std::shared_ptr<TaskPool> pool;
    {
      std::lock_guard lock(poolPtrMu_);
      pool = taskPool;
    }
    if (pool) out += corekit::Sprintf("线程池: %s\r\n", pool->Status());
    const NotifyChan* chan = postTaskChan.load();
    out += corekit::Sprintf("任务投递队列: %d/%d\r\n", chan ? chan->Size() : 0, chan ? chan->Capacity() : 0);
  } else {
    out += corekit::Sprintf("线程池:%d (%d->%d), type:%d\r\n", worker_num.load(), config_min_work_num.load(),
                            config_max_work_num.load(), type);
  }
  out += corekit::Sprintf("当前任务:%d\r\n", taskcnt.load());
  out += corekit::Sprintf("任务计数:push:%s, pop:%s, pushfail:%d\r\n", Monitor_push->Info(), Monitor_Pop->Info(),
                          pushfailcnt.load());
  {
    std::lock_guard lock(msgMu_);
    out += corekit::Sprintf("通道对象存活数:%d %s\r\n", channel_obj_cnt.load(), latestcleanupmsg);
  }
  out += "尚未执行完成任务组(最多罗列10组):\r\n";
  // Lists unfinished keys only, ten at most, with no text filter.
  out += DetailsEx2(false, 10, "", "");
  return out;
}

std::string MultiGroupTask::GroupStatus(const std::any& key) const {
  // The key is brought to its canonical form before the look-up. A key that is not in the table
  // gives "NULL", and asking for it does not create it.
  ChannelPtr ch = channelMap.Load(corekit::CanonicalAny(key));
  return ch ? ch->StatusString() : "NULL";
}

std::string MultiGroupTask::GroupSimpleStatus(const std::any& key) const {
  ChannelPtr ch = channelMap.Load(corekit::CanonicalAny(key));
  if (!ch) return "NULL";
  // The total counts accepted pushes and leaves out refused ones. With one task running, 4096
  // waiting and one refused, the text reads 4096/1/4097.
  return corekit::Sprintf("work: %d/%d(max), task(remain/fail/total):%d/%d/%d, goid:%d(%d ms)",
                          ch->task_current_work_cnt.load(), ch->work_max_cnt.load(), ch->queue_size.load(),
                          ch->push_err_n.load(), ch->push_cnt.load(), ch->last_goroute_id.load(),
                          ch->GetBusyDuration() / corekit::Millisecond);
}

// Filter and exclude are substring matches on the id text, and exclude wins when both match. A
// non-empty filter also lists idle keys, as all does. A limit of 0 or less lists everything.
std::string MultiGroupTask::DetailsEx2(bool all, int64_t limit, std::string_view filter,
                                       std::string_view exclude) const {
  // Sort keys are read once per key so that the order stays consistent
  // while the keys change.
  struct Entry {
    corekit::Duration busy;
    int32_t queued;
    int32_t pushErr;
    bool lastFail;
    std::string idText;
    ChannelPtr ch;
  };
  std::vector<Entry> sel;
  // Works on a copy of the values, so no shard lock is held while the texts are built and sorted.
  for (const ChannelPtr& ch : channelMap.Values()) {
    std::string idText = ch->IDText();
    if (!exclude.empty() && idText.find(exclude) != std::string::npos) continue;
    if (!filter.empty() && idText.find(filter) == std::string::npos) continue;
    // Without all or a filter, a key is left out when nothing is queued and nothing is running.
    if (!all && filter.empty() && ch->queue_size.load() <= 0 && ch->task_current_busy_cnt.load() <= 0) continue;
    sel.push_back(Entry{ch->GetBusyDuration(), ch->queue_size.load(), ch->push_err_n.load(), ch->hasPushFail(),
                        std::move(idText), ch});
  }
  // Smaller tuples come first, hence the negated numbers and inverted flags: longest busy run,
  // then keys with queued tasks, with refused pushes, with a refused last push, then the longer
  // queue, and the id text as tie-break. Of two keys that differ only in having 2 and 1 tasks
  // queued, -2 sorts before -1, so the one with 2 leads.
  const auto rank = [](const Entry& e) {
    return std::make_tuple(-e.busy, e.queued <= 0, e.pushErr <= 0, !e.lastFail, -int64_t{e.queued},
                           std::string_view(e.idText));
  };
  std::sort(sel.begin(), sel.end(), [&](const Entry& a, const Entry& b) { return rank(a) < rank(b); });
  std::string out;
  for (size_t i = 0; i < sel.size(); ++i) {
    if (limit > 0 && static_cast<int64_t>(i) >= limit) break;
    if (i > 0) out += "\r\n";
    out += corekit::Sprintf("%d\r\n", i + 1);
    out += sel[i].ch->StatusString();
  }
  return out;
}

corekit::Error MultiGroupTask::CheckAbnormal() const {
  corekit::Error err;
  // Returning false ends the walk, so the error names the first overdue key met in table order,
  // not the one that has been busy longest. The visitor runs under a shard's read lock and must
  // not touch the table.
  channelMap.RangeLocked([&](const ChannelPtr& ch) {
    if (!ch->IsAbnormal()) return true;
    err = corekit::Errorf("[%s]执行超时(%d)ms", ch->IDText(), ch->GetBusyDuration() / corekit::Millisecond);
    return false;
  });
  return err;
}

}  // namespace utils
