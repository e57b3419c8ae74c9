// The idle clean-up of the key table.
#include <vector>

#include "corekit/format.h"
#include "corekit/clock.h"
#include "corekit/grouptask/group_task_channel.h"
#include "hux/goutils/utils/multi_group_task.h"
#include "hux/goutils/utils/time_helpers.h"

namespace utils {

void MultiGroupTask::doIdle() {
  const double secs = free_channel_timeout_secs.load();
  if (secs <= 0) return;
  int32_t idle = 0;
  if (!free_channel_flag.compare_exchange_strong(idle, 1)) return;
  const int64_t now = corekit::SteadyNanos();
  const int64_t last = last_free_channel_t.load();
  if (last == 0 || static_cast<double>(now - last) / corekit::Second > secs) {
    cleanup(secs);
    last_free_channel_t = now;
  }
  free_channel_flag = 0;
}

bool MultiGroupTask::RemoveIdleKey(const std::any& key) {
  ChannelPtr ch = channelMap.Load(key);
  if (!ch || !ch->tryMarkCleanup(-1)) return false;
  if (!channelMap.RemoveIf(ch->id, ch)) return false;
  channel_size.fetch_sub(1);
  releaseChannel(std::move(ch));
  return true;
}

void MultiGroupTask::cleanup(double secs) {
  // A marked key refuses pushes and cannot be claimed (its queue is empty),
  // so nothing can slip into it before it leaves the table.
  std::vector<ChannelPtr> marked;
  channelMap.RangeLocked([&](const ChannelPtr& ch) {
    if (ch->tryMarkCleanup(secs)) marked.push_back(ch);
    return true;
  });
  int64_t n = 0;
  for (auto& ch : marked) {
    if (!channelMap.RemoveIf(ch->id, ch)) continue;
    channel_size.fetch_sub(1);
    releaseChannel(std::move(ch));
    ++n;
  }
  if (n == 0) return;
  std::lock_guard lock(msgMu_);
  latestcleanupmsg = corekit::Sprintf("[%s]清理[%d]没有使用的通道", NowString(), n);
}

}  // namespace utils
