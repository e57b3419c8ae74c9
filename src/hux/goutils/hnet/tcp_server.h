// TcpServer: a TCP server for raw byte streams. It accepts on one address,
// hands every block read from a connection to OnRecvBufEvent as it comes
// (no framing), sends directly or through per-connection queues of pooled
// blocks, disconnects idle connections and keeps the number online at a
// maximum by disconnecting the oldest. Past its connection cap (or into
// the process's last descriptors, platform/netio/conn_cap.h) a new
// connection is closed at once, refusals logged once a minute; an accept
// that fails for want of descriptors or memory pauses and goes on
// listening (OnErr once a minute per cause).
//
// Connections run on the process I/O threads (platform/netio), each on a
// strand of its own: one read and one write at a time. Callbacks run
// there as well (OnConnEvent and OnRecvBufEvent on the connection's
// strand, never in the accept loop): they must return quickly and hand
// blocking work to a task group. No send waits for a peer; a peer that
// falls behind is closed (send_limits.h). Set the callbacks and the
// public settings before Start.
//
// Thread-safe. Hold it in a shared_ptr (NewTcpServerEx); Stop it before
// dropping it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "corekit/error.h"
#include "corekit/time.h"
#include "hux/goutils/hnet/send_limits.h"
#include "hux/goutils/hnet/tcp_server_conn.h"
#include "hux/goutils/utils/failure_tally.h"
#include "hux/goutils/utils/mem_block.h"
#include "platform/netio/conn_cap.h"

namespace hnet {

struct AcceptorIo;

class TcpServer : public std::enable_shared_from_this<TcpServer> {
 public:
  using ConnEvent = std::function<void(const TcpServerClientConnectionPtr& conn)>;
  using RecvEvent = std::function<void(const TcpServerClientConnectionPtr& conn, std::string bytes)>;

  explicit TcpServer(std::string id);
  ~TcpServer();
  TcpServer(const TcpServer&) = delete;
  TcpServer& operator=(const TcpServer&) = delete;

  // Listens (after a failure again after ListenRetryMin, doubling up to
  // ListenRetryMax) and accepts; a started server does nothing.
  void Start();
  // Start, then waits until the server is stopped.
  void StartSync();
  // Stops accepting, disconnects every connection ("主动请求断线(DisconnectAll)")
  // and waits (up to 10 s) for the accept loop to end and for every
  // connection to have gone offline, its callbacks done. It may be started
  // again. REQUIRES: not called from one of the server's callbacks.
  void Stop();

  // false when unchanged; a started server restarts on the new address.
  bool SetAddress(std::string_view addr);
  std::string GetAddr() const;
  // The address the socket is bound to ("127.0.0.1:40321") while listening,
  // else empty: the port chosen for port 0.
  std::string GetListenAddr() const;
  // The pause before the next attempt to listen after a failure (OnErr
  // sees the one about to be taken); 0 while listening.
  corekit::Duration GetListenRetry() const { return listenRetry.load(); }
  // The most connections it keeps open, refusing the next; <= 0:
  // netio::DefaultConnCap(). Below it SetMaxOnline makes room by kicking
  // out the oldest.
  void SetMaxConns(int64_t n) { conns_.SetCap(n); }
  bool SetMaxOnline(uint32_t n);
  uint32_t GetMaxOnline() const { return maxOnline.load(); }
  uint32_t GetOnlineCnt() const { return onlineCount.load(); }
  bool GetActive() const { return startFlag.load() == 1; }
  // The send-queue limit of connections accepted from now on.
  void ConfigMaxSendingQueueSize(int64_t n) { max_sending_size.store(n); }
  int64_t GetMaxSendingQueueSize() const { return max_sending_size.load(); }
  // Idle seconds after which a connection is disconnected (0: never); the
  // check runs every half of it (whole seconds, at least 1) unless a
  // shorter interval is set.
  bool ConfigKickTimeOut(int64_t secs);
  // The period of the idle check in seconds; below 1: no check.
  bool ConfigCheckTimeoutInterval(int64_t secs);
  int64_t GetCheckTimeoutInterval() const { return checkTimeoutIntervalSecs.load(); }
  corekit::Duration GetActiveTimeOutInterval() const { return timeout_sec_kick.load() * corekit::Second; }
  // "<direct sends finished>/<begun> r:<in progress>"
  std::string GetSendStatus() const;

  // The online connections by ascending handle until visit returns false;
  // the number of calls that returned true.
  int64_t RangeOnlineList(const std::function<bool(const TcpServerClientConnectionPtr& conn)>& visit) const;
  TcpServerClientConnectionPtr FindConnByHandle(uint32_t handle) const;
  bool RequestDisByHandle(uint32_t handle, std::string_view reason);
  void DisconnectAll();
  // Send to every online connection; the number that failed.
  int64_t Send2All(std::string_view bytes);

  const std::string id;
  const uint32_t dna;
  std::string LogTypeStr;                 // type string of the server's log lines
  std::atomic<uint16_t> BlockRecvSize{1024};  // bytes per read
  // > 0: rate records in the monitor centre, received bytes counted; may be
  // changed while connections read it.
  std::atomic<int64_t> MonitorFlag{0};
  bool UseQueueSend = false;
  // For connections accepted from now on (send_limits.h); the bound > 0.
  std::atomic<int64_t> SendBacklogBound{kDefaultSendBacklogBound};
  std::atomic<corekit::Duration> WriteDeadline{kDefaultWriteDeadline};
  // For runs started from now on.
  std::atomic<corekit::Duration> ListenRetryMin{corekit::Second};
  std::atomic<corekit::Duration> ListenRetryMax{30 * corekit::Second};

  RecvEvent OnRecvBufEvent;
  ConnEvent OnDisEvent;
  ConnEvent OnConnEvent;
  std::function<void(TcpServer& server, const corekit::Error& err)> OnErr;
  ConnEvent OnConnectionErr;  // for users; the server never calls it
  std::function<void(TcpServer& server)> OnListenSucc;

  std::atomic<int32_t> sendCnt0{0};  // direct sends begun
  std::atomic<int32_t> sendCnt1{0};  // direct sends finished

 private:
  friend class TcpServerClientConnection;

  void startAccept();
  // Counts the connection in; its OnConnEvent comes from its own strand.
  void addOnline(const TcpServerClientConnectionPtr& conn);
  void removeOnline(const TcpServerClientConnection& conn);
  void innerCheckKickOut();
  void restartKickTask();
  void checkKickOut(int64_t secs);
  std::vector<TcpServerClientConnectionPtr> onlineSnapshot() const;
  void acceptLoopEnded();
  void connectionEnded();

  std::atomic<int32_t> startFlag{0};
  std::atomic<corekit::Duration> listenRetry{0};
  std::atomic<int64_t> max_sending_size{102400};
  std::atomic<uint32_t> maxOnline{0};
  std::atomic<uint32_t> onlineCount{0};
  std::atomic<int64_t> timeout_sec_kick{0};
  std::atomic<int64_t> checkTimeoutIntervalSecs{0};
  std::atomic<int32_t> checkTimeoutIntervalDNA{0};
  std::atomic<int32_t> checkTimeoutTaskCnt{0};
  const std::shared_ptr<utils::MemBlockPool> memPool;

  mutable std::mutex mu_;
  std::string addr;                    // guarded by mu_
  std::string listenAddr;              // guarded by mu_
  std::shared_ptr<AcceptorIo> netListen;  // guarded by mu_; while an accept loop runs
  netio::ConnCap conns_;
  utils::FailureTally acceptFails_{"", ""};  // never logs: OnErr is told
  std::condition_variable loopEnded_;  // an accept loop or a connection ended
  int32_t acceptLoops = 0;  // guarded by mu_
  int64_t liveConns = 0;    // guarded by mu_: accepted and not yet through going offline

  mutable std::shared_mutex onlineMu_;
  std::map<uint32_t, TcpServerClientConnectionPtr> onlineConnections;  // guarded by onlineMu_
};

using TcpServerPtr = std::shared_ptr<TcpServer>;

TcpServerPtr NewTcpServerEx(std::string id);

}  // namespace hnet
