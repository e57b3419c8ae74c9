// Subscribe: the wildcard hub. Subscribers give patterns of "/"-separated
// levels ("+" one level, "#" the rest, see route.h); every published topic
// gets a publish channel, built on its first publish from the patterns
// that match it and kept up to date by later subscriptions. Channels stay
// until ClosePubChannel or CleanChannels removes them.
//
// Thread-safe, with the delivery rules of Subchannel: callbacks run on the
// publisher's thread outside the lock, over a snapshot; once the last
// pattern binding an id to a channel is unsubscribed, the callback is not
// called there again after Unsub returns. An id bound to a channel through
// several patterns is called once, with the callback of the first binding.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "corekit/capabilities.h"
#include "corekit/object.h"
#include "corekit/subpub/channel_table.h"
#include "corekit/subpub/route.h"
#include "corekit/subpub/subpub.h"

namespace subpub {

class Subscribe : public corekit::Object, public ISubPub, public corekit::Closer {
 public:
  Subscribe() = default;
  Subscribe(const Subscribe&) = delete;
  Subscribe& operator=(const Subscribe&) = delete;

  // An empty pattern is ignored.
  void Sub(const std::string& id, const std::string& pattern, SubCallback fn) override;
  // As Sub, the empty pattern included; subscribers of the pattern afterwards.
  int64_t SubR(const std::string& id, const std::string& pattern, SubCallback fn);
  // false for an empty pattern or one without record.
  bool Unsub(const std::string& id, const std::string& pattern) override;
  // -1 without record; else subscribers of the pattern left.
  int64_t UnsubR(const std::string& id, const std::string& pattern);
  // Creates the topic's channel on its first publish.
  int64_t Pub(const std::string& topic, int64_t max, const corekit::Args& args) override;

  int64_t GetTopicSubCount(const std::string& pattern);
  int64_t TopicCount();
  // Subscribers summed over all patterns.
  int64_t Count();
  // Removes the topic's channel when nobody is bound to it.
  bool ClosePubChannel(const std::string& topic);
  // Removes channels without bindings idle for more than 600 s; how many.
  int64_t CleanChannels();
  // Removes every pattern; channels and their bindings stay.
  corekit::Error Close() override;
  // "subtopic-n:%d, channel:%d, sess:%d".
  std::string Status();
  // "topic:%d" and ",<pattern>:<subscribers>" per pattern in byte order.
  std::string StatusDetail();

 private:
  struct subTopicItem {
    RouteLevels subtopic;
    std::unordered_map<std::string, SubCallback> sesslst;
  };
  struct channelItem : ChannelRecord {
    channelItem(std::string id, RouteLevels levels) : ChannelRecord(std::move(id)), matchTopic(std::move(levels)) {}
    const RouteLevels matchTopic;
  };

  // Binds id to the channel or counts one more binding. REQUIRES: write lock.
  static void Bind(channelItem& ch, const std::string& id, const SubCallback& fn);
  // REQUIRES: the write lock.
  int64_t CountLocked() const;

  // channels.lk also guards subTopiclst.
  ChannelTable<channelItem> channels;
  std::unordered_map<std::string, subTopicItem> subTopiclst;
};

std::shared_ptr<Subscribe> NewSubscribe();

}  // namespace subpub
