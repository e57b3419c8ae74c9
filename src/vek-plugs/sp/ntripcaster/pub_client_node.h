// CasterPubNtripClientNode ("sp.caster.pub.ntripclient"): a publisher to
// the rovers of one mount point of a caster node. Rovers that log in (with
// the user and password of "auth" when set, at most "maxonline" at once
// when positive) get whatever is published to the node, each publication
// queued on every rover as one shared frame. Settings: "connstr" (the
// caster node's address), "mountpoint" (required), "auth" ("user:pass"),
// "maxonline" (-1), "mpflag" (1: a source-table line for the mount point).
//
// Its hub: "evt/notify" (2, mount, "user=%s") a rover online, (3, mount,
// "user=%s&reason=%s") it ended; "evt/notifyext" (9, length, payload,
// topic) after a publication that reached a rover. Thread-safe.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "vek-plugs/sp/ntripcaster/caster_side_node.h"
#include "vek-plugs/sp/ntripcaster/fanout.h"

namespace ntripcaster {

class CasterPubNtripClientNode : public CasterSideNode, public subpub::IPub, public subpub::IQueuingPub {
 public:
  explicit CasterPubNtripClientNode(const std::string& key);

  // Bytes or text to every rover online: how many it was handed to; -1
  // for any other argument.
  int64_t Pub(const std::string& topic, int64_t max, const corekit::Args& args) override;
  // The frames are only queued; so is the notice, while every subscriber
  // of "evt/notifyext" only queues.
  bool PubOnlyQueues() override { return ex.OnlyQueuing(sputils::kTopicNotifyExt); }
  // "%s,online:%d/%d,%s,ex:%s", or "%s, CASTER NULL" without a caster node.
  std::string GetStatus(const corekit::Args& args) override;

 protected:
  std::string SubscriberId() const override { return sessionId; }
  std::string CasterTopic() const override { return kTopicRoverEvents; }
  bool OnCasterMsg(const corekit::Args& args) override;

 private:
  std::string line() const;

  const std::shared_ptr<Fanout> rovers = std::make_shared<Fanout>();
  std::atomic<int32_t> onlineCnt{0};
  const int32_t maxonline;
  const int8_t mpflag;
  const std::string user, pass;
  const std::string sessionId;  // "NC-PUB-<mount>-<user>-<n>"
};

}  // namespace ntripcaster
