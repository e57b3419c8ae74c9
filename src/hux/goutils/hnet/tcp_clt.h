// TcpClt: a TCP client that keeps itself connected to one address. Its
// loop connects (within ConnectTimeout), reads, hands each block to
// AfterRecvBuf and reconnects after every loss or failed attempt, after
// the pause of its redial policy (redial_policy.h). The loop and every
// callback run on the process I/O threads: callbacks must return quickly.
// Writes never wait for the peer; one that falls behind is disconnected
// (send_limits.h). Set callbacks before Start.
//
// Thread-safe: Write, RequestDisconnect and the getters from any thread.
// Hold it in a shared_ptr (NewTcpClt); Stop it before dropping it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "corekit/error.h"
#include "corekit/time.h"
#include "hux/goutils/hnet/redial_policy.h"
#include "hux/goutils/hnet/send_limits.h"
#include "hux/goutils/utils/rate_monitor.h"

namespace hnet {

class ConnSocket;
class TcpClt;
using TcpCltEvent = std::function<void(TcpClt& clt)>;
using TcpCltBufEvent = std::function<void(TcpClt& clt, std::string bytes)>;

class TcpClt : public std::enable_shared_from_this<TcpClt> {
 public:
  TcpClt();
  ~TcpClt();
  TcpClt(const TcpClt&) = delete;
  TcpClt& operator=(const TcpClt&) = delete;

  std::string GetRemoteAddr() const;
  // false when unchanged; the current connection is kept, the next one
  // goes to the new address.
  bool SetAddress(std::string_view addr);
  void Start();
  // Disconnects ("STOP") and waits for the loop to end.
  void Stop();
  bool Active() const { return startFlag.load() == 1; }
  bool Connected() const { return connectedflag.load() == 1; }
  // When connected: keeps the reason and closes the socket; the loop then
  // reports the loss and reconnects.
  void RequestDisconnect(std::string_view reason);
  // Connected for at least d, and the last read (or none) more than d ago.
  bool CheckRecvTimeOut(corekit::Duration d) const;
  // Writes what the socket takes now; the rest waits, in order, for the
  // connection's writer: (all the bytes, none). (-1, "connection is not
  // connected") without a connection. A failed write disconnects with its
  // error as the reason; so does a peer that falls behind.
  std::pair<int64_t, corekit::Error> Write(std::string_view bytes);
  // Why the last connection ended.
  std::string GetDisReason() const;

  std::function<void(TcpClt& clt, const corekit::Error& err)> ConnectedFail;
  TcpCltBufEvent AfterRecvBuf;
  TcpCltEvent AfterConnected;
  TcpCltEvent AfterDisconnected;
  // The buffer of the next read (its size is the most read at once); none:
  // a new 1024-byte buffer each time.
  std::function<std::string()> OnMakeRecvBufFunc;
  // Asked before every attempt; false skips it.
  std::function<bool(TcpClt& clt)> BeforeConnect;
  std::shared_ptr<utils::MonitorSpeedSizeRec> RecvMonitor;  // optional
  std::shared_ptr<utils::MonitorSpeedSizeRec> SendMonitor;  // optional
  // The longest a connection attempt may take.
  std::atomic<corekit::Duration> ConnectTimeout{10 * corekit::Second};
  // For connections made from now on (send_limits.h); the bound > 0.
  std::atomic<int64_t> SendBacklogBound{kDefaultSendBacklogBound};
  std::atomic<corekit::Duration> WriteDeadline{kDefaultWriteDeadline};

 private:
  friend struct TcpCltLoop;
  struct Io;

  std::atomic<int32_t> startFlag{0};
  std::atomic<bool> terminated{false};
  std::atomic<int32_t> connectedflag{0};
  std::atomic<int64_t> connecttime{0};  // Unix ns of the current connection
  std::atomic<int64_t> lastrecv_t{0};   // Unix ns of the last read; 0 none

  mutable std::mutex mu_;
  std::string addr;       // guarded by mu_
  std::string DisReason;  // guarded by mu_
  std::shared_ptr<Io> io_;  // guarded by mu_; while the loop runs
  std::shared_ptr<ConnSocket> conn;  // guarded by mu_; the current connection
  std::condition_variable loopEnded_;
  int32_t loops = 0;  // guarded by mu_
  RedialPolicy redial_;
};

using TcpCltPtr = std::shared_ptr<TcpClt>;

// Empty address, no callbacks, stopped.
TcpCltPtr NewTcpClt();

}  // namespace hnet
