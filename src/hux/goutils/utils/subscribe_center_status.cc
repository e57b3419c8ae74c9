// Listings and status texts of the subscription centre.
#include <cstdint>

#include "corekit/clock.h"
#include "corekit/format.h"
#include "hux/goutils/utils/compare.h"
#include "hux/goutils/utils/default_workers.h"
#include "hux/goutils/utils/subscribe_center.h"
#include "hux/goutils/utils/time_helpers.h"

namespace utils {
namespace {

// "yyyy-mm-dd hh:mm:ss" of a dispatch start, empty before the first.
std::string DispTime(int64_t unix) { return unix == 0 ? "" : DateTimeString(corekit::Time::FromUnix(unix)); }

bool DispatchedWithin(const subscribeChannel& ch, corekit::Duration d) {
  const int64_t t = ch.LastDispUnix();
  return t != 0 && (corekit::NowUnix() - t) * corekit::Second < d;
}

}  // namespace

std::string subscribeChannel::StatusString() const {
  std::string out = "id:\t" + id + "\r\n";
  out += corekit::Sprintf("sub-n:\t%d\r\n", Count());
  out += "push:\t" + pushMonitor->Info() + "\r\n";
  out += "pop:\t" + popMonitor->Info() + "\r\n";
  out += corekit::Sprintf("fail:\t%d\r\n", fail_cnt.load());
  out += corekit::Sprintf("lastdisp_t:\t%s\r\n", DispTime(LastDispUnix()));
  out += corekit::Sprintf("lastdisp_str:\t%s\r\n", LastDispStr());
  return out;
}

std::vector<SubscribeChannelPtr> SubscribeCenter::ListChannelEx(const ChannelFilter& filter,
                                                                const ChannelLess& less) const {
  std::vector<SubscribeChannelPtr> out;
  {
    std::shared_lock lock(mapMu_);
    out.reserve(listMap.size());
    for (const auto& [name, ch] : listMap) out.push_back(ch);
  }
  if (filter) std::erase_if(out, [&](const SubscribeChannelPtr& ch) { return !filter(ch->id, ch); });
  if (less) StableSortTolerant(out, less);
  return out;
}

std::vector<std::string> SubscribeCenter::GetChannelIDList() const {
  std::vector<std::string> out;
  for (const auto& ch : ListChannelEx(nullptr, nullptr)) out.push_back(ch->id);
  return out;
}

std::vector<std::string> SubscribeCenter::GetChannelIDListEx(corekit::Duration d) const {
  std::vector<std::string> out;
  for (const auto& ch : ListChannelEx(nullptr, nullptr)) {
    if (DispatchedWithin(*ch, d)) out.push_back(ch->id);
  }
  return out;
}

int64_t SubscribeCenter::ChannelCount() const {
  std::shared_lock lock(mapMu_);
  return static_cast<int64_t>(listMap.size());
}

std::pair<int64_t, int64_t> SubscribeCenter::ChannelCountEx() const {
  auto all = ListChannelEx(nullptr, nullptr);
  int64_t live = 0;
  for (const auto& ch : all) live += ch->Count() > 0 ? 1 : 0;
  return {static_cast<int64_t>(all.size()), live};
}

std::string SubscribeCenter::ChannelStatusString(const std::string& channel) const {
  SubscribeChannelPtr ch = findChannel(channel);
  return ch ? ch->StatusString() : "";
}

std::string SubscribeCenter::ChannelDetails(int64_t n) const {
  auto order = [](const SubscribeChannelPtr& a, const SubscribeChannelPtr& b) {
    const bool subA = a->Count() > 0, subB = b->Count() > 0;
    if (subA != subB) return subA;
    if (!subA) return false;
    const int32_t failA = a->fail_cnt.load(), failB = b->fail_cnt.load();
    if (failA <= 1024 || failB <= 1024) return failA > failB;
    return a->pushMonitor->CurrN.load() > b->pushMonitor->CurrN.load();
  };
  std::string out;
  int64_t i = 0;
  for (const auto& ch : ListChannelEx(nullptr, order)) {
    if (i > 0 && i >= n) break;
    out += ch->StatusString() + "\r\n";
    i++;
  }
  return out;
}

std::string SubscribeCenter::LatestChannel(corekit::Duration d) const {
  auto all = ListChannelEx(nullptr, nullptr);
  std::string out = corekit::Sprintf("channel num:%d\r\nlatestChannel:\r\n", all.size());
  for (const auto& ch : all) {
    const int64_t subs = ch->Count();
    if (!DispatchedWithin(*ch, d) && subs == 0) continue;
    out += corekit::Sprintf("%s[%s], sub:%d\r\n", ch->id, DispTime(ch->LastDispUnix()), subs);
  }
  return out;
}

std::string SubscribeCenter::StatusString() const {
  if (const uint8_t mode = DispMode.load(); mode == 1 || mode == 2) {
    return "task status:\r\n" + InnerTask()->StatusString();
  }
  auto all = ListChannelEx(nullptr, nullptr);
  std::string out = corekit::Sprintf("channel num:%d\r\n阻塞的分发通道:\r\n", all.size());
  for (const auto& ch : all) {
    if (ch->dispflag.load() != 0) out += ch->LastDispStr() + "\r\n";
  }
  return out;
}

std::string SubscribeCenter::StatusSimple() const {
  auto [total, live] = ChannelCountEx();
  MultiGroupTaskPtr t = InnerTask();
  if (isDefaultTask(t)) return corekit::Sprintf("channel total/live(sub > 0):%d/%d", total, live);
  return corekit::Sprintf("channel total/live(sub > 0):%d/%d, task-warn:%s, task-worker:%s", total, live,
                          LastWarnTaskPush(), t->StatusSimpleString());
}

std::string SubscribeCenter::TaskGroupStatusString(const std::string& key) const {
  return InnerTask()->GroupStatus(key);
}

std::string SubscribeCenter::String() const {
  return corekit::Sprintf("SubscribeCenter-0x%x", reinterpret_cast<uintptr_t>(this));
}

}  // namespace utils
