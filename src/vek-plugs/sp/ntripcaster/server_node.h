// CasterNtripServerNode ("sp.caster.ntripserver", "sp.caster.ntripsvr",
// "sp.caster.ntripserv"): the sources of one mount point of a caster
// node, published on the node's hub. Sources that log in (with the
// password of "auth" when set) have every block published on "DATA" as
// (0, bytes, mount), the bytes a shared buffer of their own (never reused,
// so "copybuf" makes no copy): on the source's I/O thread while every
// subscriber of "DATA" only queues (subpub::QueuingCallback), else on its
// lane (a subscriber that comes while a block is on its way may get that
// one block there still). Settings: "connstr", "mountpoint"
// (required), "auth" (empty admits every source: warned of when the node
// is made), "recvtimeout" and "keepalive" (its sources' SourceWatch, in
// seconds), "maxonline" and "copybuf" (part of the key only).
//
// Its hub: "evt/notify" (2, mount, head text) a source accepted, (3,
// mount, reason) it ended, (4, error "认证失败") a password refused (never
// the password offered). Thread-safe.
#pragma once

#include <string>

#include "vek-plugs/sp/ntripcaster/caster_side_node.h"

namespace ntripcaster {

class CasterNtripServerNode : public CasterSideNode {
 public:
  explicit CasterNtripServerNode(const std::string& key);

  // "attr:%s,%s,ex:%s", or "CASTER NULL" without a caster node.
  std::string GetStatus(const corekit::Args& args) override;

 protected:
  std::string SubscriberId() const override { return sessionId; }
  std::string CasterTopic() const override { return "NS/" + mp; }
  bool OnCasterMsg(const corekit::Args& args) override;
  // The blocks come by the node's tap.
  void OnJoined(NtripCasterNode& node) override;

 private:
  const std::string authstr;
  const SourceWatch watch;
  const std::string sessionId;  // "NS-<mount>-<n>"
};

}  // namespace ntripcaster
