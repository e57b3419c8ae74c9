// Subchannel: the exact-topic hub ("DATA" reaches only subscribers of
// "DATA"). A topic's record lives while it has subscribers.
//
// Thread-safe. Pub reads the topic's snapshot under a short read lock and
// calls the callbacks on the publisher's thread without any lock, so a
// callback may subscribe, unsubscribe or publish on the same hub. A
// subscriber added during a publish gets the next one; Unsub (and a Sub
// that replaces a callback) returns only when the old callback has
// finished on other threads and is never called again.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "corekit/capabilities.h"
#include "corekit/object.h"
#include "corekit/subpub/channel_table.h"
#include "corekit/subpub/subpub.h"

namespace subpub {

class Subchannel : public corekit::Object, public ISubPub, public corekit::Closer {
 public:
  Subchannel() = default;
  Subchannel(const Subchannel&) = delete;
  Subchannel& operator=(const Subchannel&) = delete;

  // Files fn under id for topic, replacing id's earlier callback; an empty
  // topic is ignored.
  void Sub(const std::string& id, const std::string& topic, SubCallback fn) override;
  // As Sub, the empty topic included; subscribers of the topic afterwards.
  int64_t SubR(const std::string& id, const std::string& topic, SubCallback fn);
  // false for an empty topic or one without record; else removes id (if
  // there) and returns true.
  bool Unsub(const std::string& id, const std::string& topic) override;
  // -1 without record; else subscribers left (0: the record went).
  int64_t UnsubR(const std::string& id, const std::string& topic);
  // 0 when the topic has no record; creates nothing.
  int64_t Pub(const std::string& topic, int64_t max, const corekit::Args& args) override;

  int64_t GetChannelCount();
  int64_t GetChannelSessionCount(const std::string& topic);
  // Removes the topic's record when it has no subscribers.
  bool ClosePubChannel(const std::string& topic);
  // Removes records without subscribers idle for more than 600 s; how many.
  int64_t CleanChannels();
  // Removes the records without subscribers; the others stay.
  corekit::Error Close() override;
  // "subtopic-n:%d, channel:%d, alive:%d".
  std::string Status();

 private:
  struct subchannelItem : ChannelRecord {
    subchannelItem(std::string id, std::atomic<int32_t>& alive) : ChannelRecord(std::move(id)), alive(alive) {
      alive.fetch_add(1);
    }
    ~subchannelItem() { alive.fetch_sub(1); }
    std::atomic<int32_t>& alive;
  };

  std::atomic<int32_t> channelAliveN{0};  // records made and not yet destroyed
  ChannelTable<subchannelItem> channels;
};

std::shared_ptr<Subchannel> NewSubchannel();

}  // namespace subpub
