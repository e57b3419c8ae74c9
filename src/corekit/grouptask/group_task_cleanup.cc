// Removal of idle groups.
#include "corekit/clock.h"
#include "corekit/format.h"
#include "corekit/grouptask/group_task.h"
#include "corekit/time_text.h"

namespace grouptask {

void GroupTask::checkTryCleanup() {
  if (free_channel_timeout_secs <= 0) return;
  int32_t idle = 0;
  if (!free_channel_flag.compare_exchange_strong(idle, 1)) return;
  const auto period = static_cast<int64_t>(free_channel_timeout_secs * corekit::Second);
  if (last_free_channel_t == 0 || corekit::SteadyNanos() - last_free_channel_t > period) {
    cleanup();
    last_free_channel_t = corekit::SteadyNanos();
  }
  free_channel_flag.store(0);
}

void GroupTask::cleanup() {
  const auto idle = static_cast<int64_t>(free_channel_timeout_secs * corekit::Second);
  int removed = 0;
  std::unique_lock lk(channelLk);
  const int64_t now = corekit::SteadyNanos();
  for (auto it = channelMap.begin(); it != channelMap.end();) {
    groupTaskChannel& g = *it->second;
    if (g.fixed == 1 || g.queue_size.load() != 0 || g.currentWorkCnt.load() != 0 ||
        now - g.lastActivity.load() <= idle) {
      ++it;
      continue;
    }
    // closeflag goes up before queue_size is read again; a post counts
    // its task before it reads closeflag, so one of the two backs off.
    g.closeflag = 1;
    if (g.queue_size.load() != 0 || g.currentWorkCnt.load() != 0) {
      g.closeflag = 0;
      ++it;
      continue;
    }
    g.id.reset();
    g.clearQueue();
    channelPool.push_back(std::move(it->second));
    it = channelMap.erase(it);
    --channelSize;
    ++removed;
  }
  lk.unlock();
  if (removed > 0) {
    std::lock_guard mlk(msg_mu_);
    latestcleanupmsg = corekit::Sprintf("[%s]清理[%d]没有使用的通道", corekit::NowString(), removed);
  }
}

bool GroupTask::RemoveFixedGroupChannel(const std::any& gid) {
  const std::any key = corekit::CanonicalAny(gid);
  std::unique_lock lk(channelLk);
  auto it = channelMap.find(key);
  if (it == channelMap.end()) return false;
  // Later posts under the id make a new group; what this one holds still
  // runs. The record is not pooled: a run may still hold it.
  it->second->closeflag = 1;
  channelMap.erase(it);
  --channelSize;
  return true;
}

}  // namespace grouptask
