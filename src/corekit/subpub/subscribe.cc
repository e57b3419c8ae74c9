#include "corekit/subpub/subscribe.h"

#include <algorithm>
#include <vector>

#include "corekit/format.h"

namespace subpub {

void Subscribe::Bind(channelItem& ch, const std::string& id, const SubCallback& fn) {
  ReceiverPtr& r = ch.sesslst[id];
  if (!r) {
    r = std::make_shared<Receiver>(id, fn);
    ch.Rebuild();
  }
  r->refN++;
}

void Subscribe::Sub(const std::string& id, const std::string& pattern, SubCallback fn) {
  if (!pattern.empty()) SubR(id, pattern, std::move(fn));
}

int64_t Subscribe::SubR(const std::string& id, const std::string& pattern, SubCallback fn) {
  std::unique_lock lock(channels.lk);
  auto [it, made] = subTopiclst.try_emplace(pattern);
  subTopicItem& p = it->second;
  if (made) p.subtopic = SplitRoute(pattern);
  p.sesslst[id] = fn;
  for (auto& [topic, ch] : channels.lst) {
    if (MatchRoute(p.subtopic, ch->matchTopic)) Bind(*ch, id, fn);
  }
  return static_cast<int64_t>(p.sesslst.size());
}

bool Subscribe::Unsub(const std::string& id, const std::string& pattern) {
  return !pattern.empty() && UnsubR(id, pattern) >= 0;
}

int64_t Subscribe::UnsubR(const std::string& id, const std::string& pattern) {
  std::vector<ReceiverPtr> running;
  int64_t left = -1;
  {
    std::unique_lock lock(channels.lk);
    // Also without a record: a concurrent Unsub may have removed it and
    // still wait for a callback of the id.
    running = channels.RetiredOf(id);
    auto it = subTopiclst.find(pattern);
    if (it != subTopiclst.end()) {
      const RouteLevels levels = it->second.subtopic;
      it->second.sesslst.erase(id);
      left = static_cast<int64_t>(it->second.sesslst.size());
      if (left == 0) subTopiclst.erase(it);
      for (auto& [topic, ch] : channels.lst) {
        auto b = ch->sesslst.find(id);
        if (b == ch->sesslst.end() || !MatchRoute(levels, ch->matchTopic)) continue;
        if (--b->second->refN > 0) continue;
        running.push_back(b->second);
        channels.Retire(std::move(b->second));
        ch->sesslst.erase(b);
        ch->Rebuild();
      }
    }
  }
  WaitIdle(running);
  return left;
}

int64_t Subscribe::Pub(const std::string& topic, int64_t max, const corekit::Args& args) {
  SnapshotPtr snap = channels.TouchSnapshot(topic);
  if (!snap) {
    std::unique_lock lock(channels.lk);
    auto& ch = channels.lst[topic];
    if (!ch) {
      ch = std::make_shared<channelItem>(topic, SplitRoute(topic));
      for (const auto& [pattern, p] : subTopiclst) {
        if (!MatchRoute(p.subtopic, ch->matchTopic)) continue;
        for (const auto& [id, fn] : p.sesslst) Bind(*ch, id, fn);
      }
    }
    ch->Touch(NowUnix());
    snap = ch->Snap();
  }
  return DeliverAll(*snap, topic, max, args);
}

int64_t Subscribe::GetTopicSubCount(const std::string& pattern) {
  std::shared_lock lock(channels.lk);
  auto it = subTopiclst.find(pattern);
  return it == subTopiclst.end() ? 0 : static_cast<int64_t>(it->second.sesslst.size());
}

int64_t Subscribe::TopicCount() {
  std::shared_lock lock(channels.lk);
  return static_cast<int64_t>(subTopiclst.size());
}

int64_t Subscribe::CountLocked() const {
  int64_t n = 0;
  for (const auto& [pattern, p] : subTopiclst) n += static_cast<int64_t>(p.sesslst.size());
  return n;
}

int64_t Subscribe::Count() {
  std::shared_lock lock(channels.lk);
  return CountLocked();
}

bool Subscribe::ClosePubChannel(const std::string& topic) { return channels.CloseIfEmpty(topic); }

int64_t Subscribe::CleanChannels() { return channels.CleanIdle(); }

corekit::Error Subscribe::Close() {
  std::unique_lock lock(channels.lk);
  subTopiclst.clear();
  return {};
}

std::string Subscribe::Status() {
  std::shared_lock lock(channels.lk);
  return corekit::Sprintf("subtopic-n:%d, channel:%d, sess:%d", subTopiclst.size(), channels.lst.size(),
                          CountLocked());
}

std::string Subscribe::StatusDetail() {
  std::vector<std::pair<std::string, int64_t>> patterns;
  {
    std::shared_lock lock(channels.lk);
    for (const auto& [pattern, p] : subTopiclst) patterns.emplace_back(pattern, p.sesslst.size());
  }
  std::sort(patterns.begin(), patterns.end());
  std::string out = corekit::Sprintf("topic:%d", patterns.size());
  for (const auto& [pattern, n] : patterns) out += corekit::Sprintf(",%s:%d", pattern, n);
  return out;
}

std::shared_ptr<Subscribe> NewSubscribe() { return std::make_shared<Subscribe>(); }

}  // namespace subpub
