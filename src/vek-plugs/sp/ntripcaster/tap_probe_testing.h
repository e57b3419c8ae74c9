// A test's tap on a mount point of a caster node: it feeds the mount point
// one block at a time and counts the blocks the taps got on the source's
// I/O thread, which they do only while every tap of the mount point only
// queues.
#pragma once

#include <mutex>
#include <string>

#include "vek-plugs/sp/ntripcaster/caster_node.h"
#include "vek-plugs/sp/ntripcaster/caster_testing.h"
#include "vek-plugs/sp/ntripcaster/handler.h"
#include "vek-plugs/sp/tcpnode/lane.h"

namespace ntripcaster::testing {

class TapProbe {
 public:
  TapProbe(NtripCasterNodePtr node, std::string mp) : node(std::move(node)), mp(std::move(mp)) {
    this->node->Tap(kId, this->mp, [this](const corekit::Bytes& b) {
      std::lock_guard lock(mu);
      tapped += b.str();
      if (!tcpnode::Lane::InLane()) onIoThread++;
    });
    // The node hands a block to its hub after its taps.
    this->node->Sub(kId, "NS/" + this->mp, [this](const std::string&, const std::string&, const corekit::Args& a) {
      if (CodeArg(a) != kEvtData) return false;
      std::lock_guard lock(mu);
      handed += std::any_cast<corekit::Bytes>(a[1]).str();
      return false;
    });
  }
  ~TapProbe() {
    node->Untap(kId, mp);
    node->Unsub(kId, "NS/" + mp);
  }
  TapProbe(const TapProbe&) = delete;
  TapProbe& operator=(const TapProbe&) = delete;

  // A source logged in with pass sends "1," to "<n>,", each once the node
  // has handed on the one before, then leaves: how many of them the tap
  // got on the I/O thread; -1 when the source was refused or the blocks
  // did not all come once and in order.
  int BlocksOnIoThread(uint16_t port, const std::string& pass, int n) {
    {
      std::lock_guard lock(mu);
      tapped.clear();
      handed.clear();
      onIoThread = 0;
    }
    Peer source(port);
    if (!source.Send(SourceHead(pass, mp)) || source.Recv(14) != "ICY 200 OK\r\n\r\n") return -1;
    std::string want;
    for (int i = 1; i <= n; i++) {
      const std::string block = std::to_string(i) + ",";
      want += block;
      if (!source.Send(block) || !Eventually([&] { return Handed() == want; })) return -1;
    }
    source.Close();
    // Gone, so that the next source may feed the mount point.
    if (!Eventually([&] { return node->StatusText().find("ns:0,") != std::string::npos; })) return -1;
    std::lock_guard lock(mu);
    return tapped == want ? onIoThread : -1;
  }

 private:
  static constexpr const char* kId = "tap-probe";

  std::string Handed() {
    std::lock_guard lock(mu);
    return handed;
  }

  const NtripCasterNodePtr node;
  const std::string mp;
  std::mutex mu;
  std::string tapped, handed;  // guarded by mu
  int onIoThread = 0;          // guarded by mu
};

}  // namespace ntripcaster::testing
