#include "corekit/subpub/subchannel.h"

#include "corekit/format.h"

namespace subpub {

void Subchannel::Sub(const std::string& id, const std::string& topic, SubCallback fn) {
  if (!topic.empty()) SubR(id, topic, std::move(fn));
}

int64_t Subchannel::SubR(const std::string& id, const std::string& topic, SubCallback fn) {
  std::vector<ReceiverPtr> running;
  int64_t n;
  {
    std::unique_lock lock(channels.lk);
    auto& item = channels.lst[topic];
    if (!item) item = std::make_shared<subchannelItem>(topic, channelAliveN);
    ReceiverPtr& slot = item->sesslst[id];
    ReceiverPtr old = std::exchange(slot, std::make_shared<Receiver>(id, std::move(fn)));
    item->Rebuild();
    n = static_cast<int64_t>(item->sesslst.size());
    if (old) {
      running = channels.RetiredOf(id);
      running.push_back(old);
      channels.Retire(std::move(old));
    }
  }
  WaitIdle(running);
  return n;
}

bool Subchannel::Unsub(const std::string& id, const std::string& topic) {
  return !topic.empty() && UnsubR(id, topic) >= 0;
}

int64_t Subchannel::UnsubR(const std::string& id, const std::string& topic) {
  std::vector<ReceiverPtr> running;
  int64_t left;
  {
    std::unique_lock lock(channels.lk);
    // Also without a record: a concurrent Unsub may have removed it and
    // still wait for a callback of the id.
    running = channels.RetiredOf(id);
    auto it = channels.lst.find(topic);
    if (it == channels.lst.end()) {
      left = -1;
    } else {
      subchannelItem& item = *it->second;
      auto s = item.sesslst.find(id);
      if (s != item.sesslst.end()) {
        running.push_back(s->second);
        channels.Retire(std::move(s->second));
        item.sesslst.erase(s);
        item.Rebuild();
      }
      left = static_cast<int64_t>(item.sesslst.size());
      if (left == 0) channels.lst.erase(it);
    }
  }
  WaitIdle(running);
  return left;
}

int64_t Subchannel::Pub(const std::string& topic, int64_t max, const corekit::Args& args) {
  SnapshotPtr snap = channels.TouchSnapshot(topic);
  return snap ? DeliverAll(*snap, topic, max, args) : 0;
}

int64_t Subchannel::GetChannelCount() { return channels.Count(); }

int64_t Subchannel::GetChannelSessionCount(const std::string& topic) {
  std::shared_lock lock(channels.lk);
  const subchannelItem* item = channels.Find(topic);
  return item ? static_cast<int64_t>(item->sesslst.size()) : 0;
}

bool Subchannel::ClosePubChannel(const std::string& topic) { return channels.CloseIfEmpty(topic); }

int64_t Subchannel::CleanChannels() { return channels.CleanIdle(); }

corekit::Error Subchannel::Close() {
  channels.DropEmpty();
  return {};
}

std::string Subchannel::Status() {
  const int64_t n = channels.Count();
  return corekit::Sprintf("subtopic-n:%d, channel:%d, alive:%d", n, n, channelAliveN.load());
}

std::shared_ptr<Subchannel> NewSubchannel() { return std::make_shared<Subchannel>(); }

}  // namespace subpub
