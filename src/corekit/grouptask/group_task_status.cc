// Status texts of the group task.
#include <algorithm>
#include <tuple>

#include "corekit/format.h"
#include "corekit/grouptask/group_task.h"

namespace grouptask {

int32_t GroupTask::ChannelSize() const {
  std::shared_lock lk(channelLk);
  return channelSize;
}

std::string GroupTask::LatestCleanupMsg() const {
  std::lock_guard lk(msg_mu_);
  return latestcleanupmsg;
}

std::string GroupTask::GroupStatus(const std::any& gid) const {
  const std::any key = corekit::CanonicalAny(gid);
  std::shared_lock lk(channelLk);
  auto it = channelMap.find(key);
  return it == channelMap.end() ? "NULL" : it->second->StatusString();
}

std::string GroupTask::StatusString() const {
  std::string out = "状态:";
  out += isTerminated.load() == 1 ? "停止\r\n" : "开启\r\n";
  out += corekit::Sprintf("组数量:%d\r\n", ChannelSize());
  // taskPool and postTaskChan are set once by Start, before started.
  const bool running = started.load() == 1;
  if (running) out += corekit::Sprintf("线程池: %s\r\n", taskPool->Status());
  out += corekit::Sprintf("任务投递队列: %d/%d\r\n", running ? postTaskChan->Size() : 0,
                          running ? postTaskChan->Capacity() : 0);
  out += corekit::Sprintf("当前任务:%d\r\n", taskcnt.load());
  out += corekit::Sprintf("任务计数: pushfail:%d\r\n", pushfailcnt.load());
  out += corekit::Sprintf("通道对象存活数:%d %s\r\n", channel_obj_cnt.load(), LatestCleanupMsg());
  out += "尚未执行完成任务组(最多罗列10组):\r\n";
  out += DetailsEx2(false, 10, "", "");
  return out;
}

std::string GroupTask::DetailsEx2(bool all, int64_t maxN, std::string_view search,
                                  std::string_view exclude) const {
  // Sort keys are read once per group so that the order stays consistent
  // while the groups change.
  struct Entry {
    corekit::Duration busy;
    int32_t queued;
    int32_t pushErr;
    bool lastFail;
    std::string idText;
    std::string status;
  };
  std::vector<Entry> sel;
  {
    std::shared_lock lk(channelLk);
    for (const auto& [gid, g] : channelMap) {
      std::string idText = g->IDText();
      if (!exclude.empty() && idText.find(exclude) != std::string::npos) continue;
      if (!search.empty() && idText.find(search) == std::string::npos) continue;
      Entry e{g->GetBusyDuration(), g->queue_size.load(), g->push_err_n.load(), g->hasPushFail(),
              std::move(idText), ""};
      if (!all && search.empty() && e.queued == 0 && e.busy == 0) continue;
      e.status = g->StatusString();
      sel.push_back(std::move(e));
    }
  }
  std::sort(sel.begin(), sel.end(), [](const Entry& a, const Entry& b) {
    return std::make_tuple(-a.busy, a.queued == 0, a.pushErr == 0, !a.lastFail, -int64_t{a.queued}, a.idText) <
           std::make_tuple(-b.busy, b.queued == 0, b.pushErr == 0, !b.lastFail, -int64_t{b.queued}, b.idText);
  });
  std::string out;
  for (size_t i = 0; i < sel.size(); ++i) {
    if (maxN > 0 && static_cast<int64_t>(i) >= maxN) break;
    if (i > 0) out += "\r\n";
    out += corekit::Sprintf("%d\r\n", i + 1);
    out += sel[i].status;
  }
  return out;
}

}  // namespace grouptask
