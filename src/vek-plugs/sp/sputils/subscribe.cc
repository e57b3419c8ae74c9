#include "vek-plugs/sp/sputils/subscribe.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "corekit/format.h"
#include "corekit/subpub/receiver.h"

namespace sputils {

using subpub::ReceiverPtr;
using subpub::SnapshotPtr;

RouteLevels innerParseRoute(std::string_view text) { return subpub::SplitRoute(text); }

bool innerRouteIncludesTopic(const RouteLevels& pattern, const RouteLevels& topic) {
  return subpub::MatchRoute(pattern, topic);
}

struct ChannelSubPublisher::channelItem : subpub::ChannelRecord {
  channelItem(std::string id, RouteLevels levels) : ChannelRecord(std::move(id)), matchTopic(std::move(levels)) {}

  // REQUIRES: the hub's write lock.
  void Reshot() {
    Rebuild();
    live.store(Snap());
  }

  const RouteLevels matchTopic;
  // Session bindings (pattern or direct) plus handle holders; guarded by
  // the hub's lock.
  int32_t refN = 0;
  // The bindings of refN made by live patterns, which a new publication
  // makes again: they alone do not keep an idle channel. Guarded by the
  // hub's lock.
  int32_t patternN = 0;
  // The snapshot for handle publishers, who take no lock.
  std::atomic<SnapshotPtr> live{Snap()};
};

using channelItem = ChannelSubPublisher::channelItem;

struct Subscribe::State {
  struct subTopicItem {
    RouteLevels subtopic;
    std::unordered_map<std::string, subpub::SubCallback> sesslst;
  };

  State(RouteParseFunc parse, RouteMatchFunc match) : parse(std::move(parse)), match(std::move(match)) {}

  // One more binding of id (bound anew with fn when absent).
  // REQUIRES: the write lock.
  static void Bind(channelItem& ch, const std::string& id, const subpub::SubCallback& fn, bool byPattern) {
    ReceiverPtr& r = ch.sesslst[id];
    if (!r) {
      r = std::make_shared<subpub::Receiver>(id, fn);
      ch.Reshot();
    }
    r->refN++;
    ch.refN++;
    if (byPattern) ch.patternN++;
  }

  // Undoes one binding of id, if bound; a receiver taken out goes to
  // running, for the caller to wait on. REQUIRES: the write lock.
  void Unbind(channelItem& ch, const std::string& id, std::vector<ReceiverPtr>& running, bool byPattern) {
    auto b = ch.sesslst.find(id);
    if (b == ch.sesslst.end()) return;
    ch.refN--;
    if (byPattern && ch.patternN > 0) ch.patternN--;
    if (--b->second->refN > 0) return;
    running.push_back(b->second);
    channels.Retire(std::move(b->second));
    ch.sesslst.erase(b);
    ch.Reshot();
  }

  // The topic's channel, built from the matching patterns when absent.
  // REQUIRES: the write lock.
  std::shared_ptr<channelItem> Build(const std::string& topic) {
    auto& ch = channels.lst[topic];
    if (ch) return ch;
    ch = std::make_shared<channelItem>(topic, parse(topic));
    for (const auto& [pattern, p] : subTopiclst) {
      if (!match(p.subtopic, ch->matchTopic)) continue;
      for (const auto& [id, fn] : p.sesslst) Bind(*ch, id, fn, true);
    }
    return ch;
  }

  // REQUIRES: the lock, either mode.
  int64_t CountLocked() const {
    int64_t n = 0;
    for (const auto& [pattern, p] : subTopiclst) n += static_cast<int64_t>(p.sesslst.size());
    return n;
  }

  const RouteParseFunc parse;
  const RouteMatchFunc match;
  subpub::ChannelTable<channelItem> channels;  // channels.lk also guards subTopiclst
  std::unordered_map<std::string, subTopicItem> subTopiclst;
};

Subscribe::Subscribe(RouteParseFunc parse, RouteMatchFunc match)
    : st(std::make_shared<State>(std::move(parse), std::move(match))) {}

int64_t Subscribe::Sub(const std::string& id, const std::string& pattern, subpub::SubCallback fn) {
  if (pattern.empty()) return 0;
  std::unique_lock lock(st->channels.lk);
  auto [it, made] = st->subTopiclst.try_emplace(pattern);
  State::subTopicItem& p = it->second;
  if (made) p.subtopic = st->parse(pattern);
  p.sesslst[id] = fn;
  for (auto& [topic, ch] : st->channels.lst) {
    if (st->match(p.subtopic, ch->matchTopic)) State::Bind(*ch, id, fn, true);
  }
  return static_cast<int64_t>(p.sesslst.size());
}

std::pair<int64_t, bool> Subscribe::Unsub(const std::string& id, const std::string& pattern) {
  if (pattern.empty()) return {-1, false};
  std::vector<ReceiverPtr> running;
  int64_t left = -1;
  bool removed = false;
  {
    std::unique_lock lock(st->channels.lk);
    // Also without a record: a concurrent Unsub may have removed it and
    // still wait for a callback of the id.
    running = st->channels.RetiredOf(id);
    auto it = st->subTopiclst.find(pattern);
    if (it != st->subTopiclst.end()) {
      const RouteLevels levels = it->second.subtopic;
      removed = it->second.sesslst.erase(id) > 0;
      left = static_cast<int64_t>(it->second.sesslst.size());
      if (left == 0) st->subTopiclst.erase(it);
      // Only an Unsub that undid a Sub may undo its channel bindings.
      for (auto& [topic, ch] : st->channels.lst) {
        if (removed && st->match(levels, ch->matchTopic)) st->Unbind(*ch, id, running, true);
      }
    }
  }
  subpub::WaitIdle(running);
  return {left, removed};
}

SnapshotPtr Subscribe::receivers(const std::string& topic) {
  SnapshotPtr snap = st->channels.TouchSnapshot(topic);
  if (snap) return snap;
  std::unique_lock lock(st->channels.lk);
  std::shared_ptr<channelItem> ch = st->Build(topic);
  ch->Touch(corekit::NowUnix());
  return ch->Snap();
}

int64_t Subscribe::Pub(const std::string& topic, int64_t max, const corekit::Args& args) {
  return subpub::DeliverAll(*receivers(topic), topic, max, args);
}

bool Subscribe::OnlyQueuing(const std::string& topic) {
  SnapshotPtr snap = receivers(topic);
  return std::all_of(snap->begin(), snap->end(), [](const ReceiverPtr& r) { return subpub::OnlyQueues(r->fn); });
}

std::shared_ptr<ChannelSubPublisher> Subscribe::CheckGetPubChannelAddRef(const std::string& topic) {
  std::unique_lock lock(st->channels.lk);
  std::shared_ptr<channelItem> ch = st->Build(topic);
  ch->refN++;
  return std::make_shared<ChannelSubPublisher>(st, std::move(ch));
}

bool Subscribe::CheckClosePubChannelDecRef(const std::shared_ptr<ChannelSubPublisher>& h) {
  if (!h || h->owner != st) return false;
  std::unique_lock lock(st->channels.lk);
  if (h->ch->refN-- != 1) return false;
  auto it = st->channels.lst.find(h->ch->id);
  if (it != st->channels.lst.end() && it->second == h->ch) st->channels.lst.erase(it);
  return true;
}

bool Subscribe::ClosePubChannel(const std::string& topic) { return st->channels.CloseIfEmpty(topic); }

int64_t Subscribe::CleanChannels() {
  const int64_t now = corekit::NowUnix();
  // Only pattern bindings left, none of them delivering: a publication
  // builds the channel again from the patterns.
  auto cleanable = [now](const channelItem& ch) {
    if (ch.refN > ch.patternN || now - ch.lastActivityT.load() <= subpub::kChannelIdleSeconds) return false;
    return std::all_of(ch.sesslst.begin(), ch.sesslst.end(), [](const auto& kv) { return kv.second->Idle(); });
  };
  std::vector<std::shared_ptr<channelItem>> idle;
  {
    std::shared_lock lock(st->channels.lk);
    for (const auto& [topic, ch] : st->channels.lst) {
      if (cleanable(*ch)) idle.push_back(ch);
    }
  }
  if (idle.empty()) return 0;
  int64_t removed = 0;
  std::unique_lock lock(st->channels.lk);
  for (const auto& ch : idle) {
    auto it = st->channels.lst.find(ch->id);
    if (it != st->channels.lst.end() && it->second == ch && cleanable(*ch)) {
      st->channels.lst.erase(it);
      removed++;
    }
  }
  return removed;
}

corekit::Error Subscribe::Close() {
  std::unique_lock lock(st->channels.lk);
  st->subTopiclst.clear();
  // No pattern makes these bindings again: they now keep their channels.
  for (auto& [topic, ch] : st->channels.lst) ch->patternN = 0;
  return {};
}

std::string Subscribe::Status() {
  std::shared_lock lock(st->channels.lk);
  return corekit::Sprintf("subTopicN:%d, channel:%d, topicSessN:%d", st->subTopiclst.size(),
                          st->channels.lst.size(), st->CountLocked());
}

std::string Subscribe::StatusDetail() {
  std::vector<std::pair<std::string, int64_t>> patterns;
  {
    std::shared_lock lock(st->channels.lk);
    for (const auto& [pattern, p] : st->subTopiclst) patterns.emplace_back(pattern, p.sesslst.size());
  }
  std::sort(patterns.begin(), patterns.end());
  std::string out = corekit::Sprintf("topic:%d", patterns.size());
  for (const auto& [pattern, n] : patterns) out += corekit::Sprintf(",%s:%d", pattern, n);
  return out;
}

int64_t Subscribe::Count() {
  std::shared_lock lock(st->channels.lk);
  return st->CountLocked();
}

int64_t Subscribe::TopicCount() {
  std::shared_lock lock(st->channels.lk);
  return static_cast<int64_t>(st->subTopiclst.size());
}

int64_t Subscribe::GetTopicSubCount(const std::string& pattern) {
  std::shared_lock lock(st->channels.lk);
  auto it = st->subTopiclst.find(pattern);
  return it == st->subTopiclst.end() ? 0 : static_cast<int64_t>(it->second.sesslst.size());
}

int64_t ChannelSubPublisher::Pub(int64_t max, const corekit::Args& args) {
  SnapshotPtr snap = ch->live.load();
  ch->Touch(corekit::NowUnix());
  return subpub::DeliverAll(*snap, ch->id, max, args);
}

int64_t ChannelSubPublisher::Sub(const std::string& id, subpub::SubCallback fn) {
  std::unique_lock lock(owner->channels.lk);
  Subscribe::State::Bind(*ch, id, fn, false);
  return static_cast<int64_t>(ch->sesslst.size());
}

int64_t ChannelSubPublisher::Unsub(const std::string& id) {
  std::vector<ReceiverPtr> running;
  int64_t n;
  {
    std::unique_lock lock(owner->channels.lk);
    running = owner->channels.RetiredOf(id);
    owner->Unbind(*ch, id, running, false);
    n = static_cast<int64_t>(ch->sesslst.size());
  }
  subpub::WaitIdle(running);
  return n;
}

std::shared_ptr<Subscribe> NewSubscribe() { return std::make_shared<Subscribe>(); }

}  // namespace sputils
