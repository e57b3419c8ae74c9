// NtripCaster: the NTRIP 1.0 caster engine. It listens on one IPv4
// address, accepts rovers, source-table requests and sources, keeps the
// list of open connections (client.h) and reports every parsed head,
// every received block, every written block and every end of a
// connection through its hooks. It decides nothing itself: its owner's
// hooks do (handler_hooks.h, caster_node.h).
//
// Hooks run on the connection's lane of the keyed workers, one at a time
// per connection and in the order of the connection's events, never on an
// I/O thread and never under an engine or connection lock; the close hook
// runs once, last. Set them and the options before Start.
//
// Thread-safe. Hold it in a shared_ptr (connections keep it alive).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "corekit/bytes.h"
#include "corekit/error.h"
#include "corekit/time.h"
#include "hux/goutils/hnet/net_conn.h"
#include "vek-plugs/sp/ntripcaster/client.h"
#include "vek-plugs/sp/ntripcaster/logger.h"
#include "vek-plugs/sp/ntripcaster/request_head.h"
#include "vek-plugs/sp/ntripcaster/traffic_logger.h"

namespace ntripcaster {

class TcpListener;

struct ServerOptions {
  // How long a last reply may take before its close; 0 or less: 100 ms.
  corekit::Duration WriteDeadline = 0;
  int64_t MaxPending = 0;               // 0 or less: 524,288 bytes
  std::string Addr;                     // host and port, ":2101"
  corekit::Duration HeadReadDeadline = 0;  // 0 or less: 10 s for the whole head
  // The kernel's send buffer of a rover's socket, in bytes: a rover that
  // stops reading fills the connection's own queue within seconds instead
  // of pinning megabytes in the kernel. 0: 32 KiB; less: the kernel's own.
  int64_t RoverSendBuffer = 0;
};

class NtripCaster : public std::enable_shared_from_this<NtripCaster> {
 public:
  explicit NtripCaster(ServerOptions opts);
  ~NtripCaster();
  NtripCaster(const NtripCaster&) = delete;
  NtripCaster& operator=(const NtripCaster&) = delete;

  // Starts listening (failures are retried and shown by StatusString);
  // "Server already started" when running.
  corekit::Error Start();
  // Stops listening and accepting; open connections go on until they end.
  // "Server is closed" when not running. It may be started again.
  corekit::Error Close();
  // While running: waits until Close and the end of every connection.
  // Otherwise returns at once.
  void WaitShutdown();

  // The address of the last successful listen ("127.0.0.1:2101").
  std::string ListenAddr() const;
  // Connections in the list.
  int64_t GetOnline() const;
  // Connection objects that exist (a leak indicator).
  int32_t GetClientAliveN() const { return clientAliveN.load(); }
  // "尚未启动" without a listener, else "%s, n:%d, aliveN:%d".
  std::string StatusString() const;
  // The listener's last failure ("[time]侦听失败, ...") while it is not
  // listening; "" while it listens or was never started.
  std::string ListenFailure() const;
  const ServerOptions& Options() const { return opts; }
  // The traffic line of a login: "rover connected" or "source connected",
  // "... refused" with the reason when why is not empty.
  void LogLogin(const Client& c, const NtripRequestHead& head, std::string_view why) const;

  std::function<void(const ClientPtr& c, const HeadPtr& head, std::string_view rest)> OnNtripAccept;
  // bytes may be kept: they are the block's own buffer.
  std::function<void(const ClientPtr& c, const corekit::Bytes& bytes)> OnNtripDataRecv;
  // Asked first with each block: on the I/O thread when nothing posted to
  // the connection's lane is still to run, else on the lane just before
  // OnNtripDataRecv; true when it took the block (it is not asked again
  // for it). Either way the blocks reach it in order, and the ones taken
  // on the I/O thread a thread hop sooner. It must only queue: never
  // block, never wait on a peer.
  std::function<bool(const ClientPtr& c, const corekit::Bytes& bytes)> OnNtripDataTap;
  std::function<void(const ClientPtr& c, const corekit::Bytes& bytes)> OnNtripDataSend;
  std::function<void(const ClientPtr& c)> OnNtripClose;
  // Each failed listen, with ListenFailure's text, on the listen loop (it
  // tries again every second).
  std::function<void(const std::string& failure)> OnListenFail;
  // Every connect, refusal and close (traffic_logger.h); the process log
  // unless the owner gives another before Start.
  std::shared_ptr<Logger> logger = std::make_shared<TrafficLogger>();

 private:
  friend class Client;

  void onAcceptConn(hnet::NetConnPtr conn);
  // On the connection's lane once it has ended: out of the list, then the
  // close hook.
  void removeClient(const ClientPtr& c);
  void clientDestroyed() { clientAliveN.fetch_sub(1); }
  void taskEnded();

  ServerOptions opts;
  std::atomic<int32_t> clientAliveN{0};

  mutable std::mutex grMu;
  bool grRunning = false;  // guarded by grMu: accepted sockets become connections
  int64_t grWg = 0;        // guarded by grMu: connections not yet ended, and 1 until Close
  std::condition_variable grDone;

  mutable std::shared_mutex lk;
  uint64_t gcid = 0;                                   // guarded by lk
  std::string addr;                                    // guarded by lk: last listened
  std::shared_ptr<TcpListener> ls;                     // guarded by lk: while started
  std::unordered_map<uint64_t, ClientPtr> clients;     // guarded by lk
};

using NtripCasterPtr = std::shared_ptr<NtripCaster>;

}  // namespace ntripcaster
