// TcpClientNode: the stream object of "sp.tcpclient" / "sp.tcpclt": one
// outbound TCP connection (directly or through a SOCKS5 proxy, no
// authentication) kept up for every user of its canonical key. Settings:
// "addr", "proxydial", "network" (kept; the dial is always TCP),
// "recvtimeout" (whole seconds, none when 0 or unreadable: a connection
// silent that long is dropped), "reconnectMinInterval" (duration text, 5 s
// by default: the least time between the starts of two dials).
//
// On its hub: "evt/notify" (5, "checkStart") at the first CheckStart; (2,
// remote address, "") connected; (4, error) a dial failed; (3, "", reason)
// the connection ended; (8, "innerHandleRecv") the node stopped; "DATA"
// (0, bytes, "") every read (at most 4096 bytes, each a buffer of its own);
// "evt/notifyext" (9, count, bytes, topic) every write of a Pub.
//
// Dials run on the node's lane (lane.h) on the keyed workers, bounded by
// vnet's dial time-out and cut short by Close; reading and writing run on
// the I/O threads (stream_conn.h), the hub's callbacks on the lane, in the
// order above. A peer that stops reading is cut off by the send queue's
// bound. Thread-safe; made by the client store (register.h).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "corekit/capabilities.h"
#include "corekit/object.h"
#include "corekit/strmap.h"
#include "corekit/subpub/subchannel.h"
#include "corekit/time.h"
#include "hux/goutils/hnet/redial_policy.h"
#include "vek-plugs/sp/sputils/sp_object.h"
#include "vek-plugs/sp/tcpnode/lane.h"
#include "vek-plugs/sp/tcpnode/stream_conn.h"
#include "vekbase/core/vnet/dial.h"

namespace tcpnode {

class TcpClientNode : public corekit::Object,
                      public subpub::ISubPub,
                      public corekit::CheckEngineStarter,
                      public corekit::StatuGetter,
                      public corekit::Closer,
                      public sputils::ConnStringGetter,
                      public std::enable_shared_from_this<TcpClientNode> {
 public:
  // The settings from a canonical key text (URL-form).
  explicit TcpClientNode(const std::string& key);
  ~TcpClientNode() override;
  TcpClientNode(const TcpClientNode&) = delete;
  TcpClientNode& operator=(const TcpClientNode&) = delete;

  // Starts once: the first dial at once, then every second the receive
  // check and, while unconnected, a dial when the interval allows.
  corekit::Error CheckStart() override;
  void Sub(const std::string& id, const std::string& topic, subpub::SubCallback fn) override;
  bool Unsub(const std::string& id, const std::string& topic) override;
  // Queues the first argument (bytes, or text as its bytes): 1; -1 without
  // an argument of those kinds, without a connection, or when the queue
  // is over its bound (the connection is then dropped).
  int64_t Pub(const std::string& topic, int64_t max, const corekit::Args& args) override;
  // Closes the current connection once with the reason (the first wins).
  void RequestDis(const std::string& reason);
  // "addr=%s&recvtimeout=%s&reconnectMinInterval=%s&msg=%s"; msg is
  // "shutdown" when stopped, "dis:<reason>" while a disconnect is under
  // way, "" while connected, else the last reason.
  std::string GetStatus(const corekit::Args& args) override;
  // The last dial: the address, or the proxy, "," and the address.
  std::string GetConnString() override;
  // Stops: cuts a dial short, closes the connection ("请求关闭") and waits
  // (bounded) for the node's last event.
  corekit::Error Close() override;

  subpub::Subchannel& Hub() { return ex; }

 private:
  explicit TcpClientNode(const corekit::StrMap& settings);
  // On the lane: the receive check, then a dial when one is due.
  void poll();
  void dial();
  void connected(int fd);
  void ended(const std::string& why);
  void stopped();
  void queuePoll();

  const std::string proxyDialAddr, network, addr;
  const corekit::Duration recvtimeout;
  const corekit::Duration reconnectMinInterval;
  const std::string patrolID;
  subpub::Subchannel ex;
  const std::shared_ptr<Lane> lane;
  std::atomic<int32_t> startedflag{0};
  std::atomic<bool> pollQueued{false};

  mutable std::mutex mu;
  StreamConnPtr conn;                        // guarded by mu
  std::shared_ptr<vnet::DialCancel> dialing;  // guarded by mu
  bool disflag = false;                      // guarded by mu
  bool activeFlag = false;                   // guarded by mu
  bool everStarted = false;                  // guarded by mu
  bool done = false;                         // guarded by mu: the last event is out
  std::string reason;                        // guarded by mu
  std::string lastconnstring;                // guarded by mu
  int64_t lastConnectNs = 0;                 // guarded by mu: steady time of the last dial's start; 0 none
  int64_t redialAtNs = 0;                    // guarded by mu: the redial policy's next dial; 0 at once
  hnet::RedialPolicy redial{"", "TcpClientNode"};  // paces dials; the node reports failures
  std::condition_variable doneCv;
};

}  // namespace tcpnode
