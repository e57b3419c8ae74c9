// TcpServerNode: the stream object of "sp.tcpserver" / "sp.tcpsvr": a TCP
// listener shared by every user of its canonical key. Settings: "addr"
// (host and port, or ":port"), "network" ("tcp4" by default, "tcp",
// "tcp6"), "copybuf" (1 by default: a short read's chunk is a buffer of
// its own size), "maxonline" (connections open at once; 0 or less: no
// limit; a connection over it is closed at once, silently, its number
// used up).
//
// On its hub: "evt/notify" (6, "<network>:<addr>启动成功") listening; (7,
// error) listening failed (retried every 30 s); (2, id, "id=%s&addr=%s") a
// connection admitted; (3, id, reason) it ended ("EOF" when the peer
// closed, "服务关闭" after Close); "DATA" (0, bytes, id) every read;
// "evt/notifyext" (9, length, bytes, topic) every Pub and (9, count,
// chunk, id) every chunk written to a connection. Connection ids are
// "<number>-<yymmddhhmiss>". Each connection subscribes its id to "send"
// (bytes to write) and "requestdis" (a reason) on the hub.
//
// Reading and writing run on the I/O threads (stream_conn.h); the hub's
// callbacks of each connection on a lane of its own, in the order above.
// Pub writes to every open connection through its queue, never waiting:
// a connection that falls behind is cut off. Thread-safe; made by the
// server store (register.h).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "corekit/capabilities.h"
#include "corekit/object.h"
#include "corekit/strmap.h"
#include "corekit/subpub/subchannel.h"
#include "vek-plugs/sp/tcpnode/lane.h"
#include "vek-plugs/sp/tcpnode/stream_conn.h"
#include "vekbase/core/vnet/net_listener.h"

namespace tcpnode {

class TcpServerNode : public corekit::Object,
                      public subpub::ISubPub,
                      public corekit::CheckEngineStarter,
                      public corekit::StatuGetter,
                      public corekit::Closer,
                      public std::enable_shared_from_this<TcpServerNode> {
 public:
  // The settings from a canonical key text (URL-form).
  explicit TcpServerNode(const std::string& key);
  ~TcpServerNode() override;
  TcpServerNode(const TcpServerNode&) = delete;
  TcpServerNode& operator=(const TcpServerNode&) = delete;

  // Starts listening once.
  corekit::Error CheckStart() override;
  void Sub(const std::string& id, const std::string& topic, subpub::SubCallback fn) override;
  bool Unsub(const std::string& id, const std::string& topic) override;
  // Queues the first argument (bytes, or text as its bytes) to every open
  // connection: how many took it; -1 without an argument of those kinds.
  int64_t Pub(const std::string& topic, int64_t max, const corekit::Args& args) override;
  // "network=%s&addr=%s&listen=%s&online=%d": listen is the bound address
  // while listening, online the connections taking Pub; "&err=%s" follows
  // while the listen fails (the listener tries again), with its error.
  std::string GetStatus(const corekit::Args& args) override;
  // Stops listening, ends every connection ("服务关闭") and waits (bounded)
  // until their last events are out. Not started again.
  corekit::Error Close() override;

  subpub::Subchannel& Hub() { return ex; }

 private:
  explicit TcpServerNode(const corekit::StrMap& settings);
  void accept(int fd);
  void admitted(const std::string& id, const StreamConnPtr& c);
  void ended(const std::string& id, const std::string& reason);
  // Keeps the error for the status and logs it.
  void listenFailed(const corekit::Error& err);
  // Runs fn on the node's own lane (listener events).
  void onNodeLane(std::function<void()> fn);

  const std::string network, addr;
  const uint8_t copybuf;
  const int64_t maxonline;
  subpub::Subchannel ex;
  const std::shared_ptr<Lane> lane;  // the listener's events
  std::atomic<int32_t> sessionSN{0};
  std::atomic<int32_t> connectcnt{0};
  std::atomic<int32_t> onlineN{0};
  std::atomic<int32_t> startedflag{0};
  std::atomic<bool> closing{false};

  mutable std::mutex mu;
  vnet::NetListenerPtr serv;                                 // guarded by mu
  std::string listenErr;                                     // guarded by mu: the failing listen's error
  std::unordered_map<std::string, StreamConnPtr> live;       // guarded by mu: connections not yet ended
  std::condition_variable allEnded;
};

}  // namespace tcpnode
