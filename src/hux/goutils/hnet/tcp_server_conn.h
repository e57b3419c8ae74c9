// TcpServerClientConnection: one accepted connection of a TcpServer. Its
// reads and writes run on the process I/O threads, on the connection's
// strand; its callbacks run there too. No send waits for the peer: what
// its socket does not take at once waits in the connection's queue for the
// connection's writer (send_limits.h says when a peer that falls behind
// is closed).
//
// Thread-safe: any thread may send, disconnect or read its state.
#pragma once

#include <any>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "corekit/error.h"
#include "corekit/time.h"
#include "hux/goutils/utils/mem_block_list.h"
#include "hux/goutils/utils/rate_monitor.h"

namespace hnet {

class TcpServer;
class TcpServerClientConnection;
using TcpServerClientConnectionPtr = std::shared_ptr<TcpServerClientConnection>;
class ConnSocket;
struct ConnLoops;

class TcpServerClientConnection : public std::enable_shared_from_this<TcpServerClientConnection> {
 public:
  ~TcpServerClientConnection();
  TcpServerClientConnection(const TcpServerClientConnection&) = delete;
  TcpServerClientConnection& operator=(const TcpServerClientConnection&) = delete;

  uint32_t GetHandle() const { return handle; }
  const std::string& GetRemoteAddr() const { return remoteAddr; }
  corekit::Time GetConnectedTime() const;
  std::string GetDisReason() const;
  // The latest of connect, last read and last write; the zero time when none.
  corekit::Time GetLastActivityT() const;
  // Now minus GetLastActivityT.
  corekit::Duration GetTimeOut() const;
  // The send queue's "<blocks>, <bytes>(B)".
  std::string GetCacheInfo() const;
  // "状态:在线, 连接时长:<span>" or "状态:离线(<reason>), 连接时长:<span>", then
  // ",sendbytes:<size>, recvbytes:<size>".
  std::string Status() const;

  // The first call stores its reason; every call closes the socket, after
  // which the connection goes offline.
  void RequestDisconnect(std::string_view reason);
  // PostSendBuffer with the server's queued sending, else DirectlySendBuffer.
  corekit::Error Send(std::string_view bytes);
  // Writes what the socket takes now; the rest waits, in order behind the
  // direct sends already waiting, for the connection's writer. The count
  // is all the bytes unless the send failed; "连接已经关闭" once
  // disconnected. A failed write disconnects ("[<peer>]处理发送数据时出现了异常:<err>"),
  // and so does a peer that falls behind (see send_limits.h).
  std::pair<int64_t, corekit::Error> DirectlySendBuffer(std::string_view bytes);
  // Queues the bytes for the connection's writer; "连接已经关闭" once
  // disconnected. A full queue disconnects ("[<time>]投递发送异常:<err>").
  // Not ordered with direct sends.
  corekit::Error PostSendBuffer(std::string_view bytes);
  // Bytes of direct sends that the socket has not taken yet.
  int64_t GetDirectBacklog() const;

  std::any GetTagPtr() const;
  // For the user; cleared when the connection goes offline.
  void SetTagPtr(std::any tag);
  std::string GetLastWarning() const;
  void SetLastWarning(std::string text);

  // Called when the connection goes offline, before the server's
  // OnDisEvent. Set it in the server's OnConnEvent.
  std::function<void(const TcpServerClientConnectionPtr& conn)> OnDisEvent;

  const std::shared_ptr<utils::MonitorSpeedSizeRec> SendMonitor = utils::NewMonitorSpeedSizeRec();
  const std::shared_ptr<utils::MonitorSpeedSizeRec> RecvMonitor = utils::NewMonitorSpeedSizeRec();

 private:
  friend class TcpServer;
  friend struct ConnLoops;
  struct Token {};

 public:
  TcpServerClientConnection(Token, std::shared_ptr<TcpServer> owner, std::shared_ptr<ConnSocket> sock,
                            std::shared_ptr<utils::MemBlockSyncList> queue);

 private:
  // Made by the server on accept, its socket's failures hooked to it.
  static TcpServerClientConnectionPtr Make(std::shared_ptr<TcpServer> owner, std::shared_ptr<ConnSocket> sock,
                                           std::shared_ptr<utils::MemBlockSyncList> queue);
  // Stores the reason when this is the first disconnect.
  bool markClosed(std::string_view reason);
  void closeSocket();
  // OnConnEvent, then the read loop, on the connection's strand.
  void start();
  void doClose();
  static int64_t NowNs();

  const uint32_t handle;
  const std::shared_ptr<TcpServer> owner;
  const std::shared_ptr<ConnSocket> sock_;
  const std::shared_ptr<utils::MemBlockSyncList> sendQueue;  // shared with sock_'s writer
  std::string remoteAddr;

  std::atomic<int32_t> closeFlag{0};
  bool replyNow_ = false;  // strand only: inside OnRecvBufEvent after a short read
  // Unix nanoseconds; 0 = not yet.
  std::atomic<int64_t> connecttime{0}, distime{0}, lastsendtime{0}, lastrecvtime{0};

  mutable std::mutex mu_;
  std::string disReason;    // guarded by mu_
  std::any TagPtr;          // guarded by mu_
  std::string LastWarning;  // guarded by mu_
};

}  // namespace hnet
