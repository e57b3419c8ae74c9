// TcpServerNode: a listener shared by the sessions whose settings give the
// same network and address. Every admitted connection is served on a
// thread of its own and written to through a queue of its own. On its hub:
//   "evt" (20, "<network>:<addr>启动成功") when listening;
//   "evt" (21, error) for a listener failure;
//   "evt" (31, id, remote address) for an admitted connection;
//   "evt" (33, id, bytes) for every read of a connection;
//   "evt" (32, id, bytes) for every completed write;
//   "evt" (34, id, reason) when a connection ended;
//   "send" (bytes): publish to write to every connection;
//   "notify-closed" (reason): publish to end every connection.
//
// Thread-safe. Held in a shared_ptr; made by the server-node store
// (newTcpServerNode).
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "corekit/bytes.h"
#include "corekit/capabilities.h"
#include "corekit/error.h"
#include "corekit/object.h"
#include "corekit/subpub/subchannel.h"
#include "corekit/time.h"
#include "vekbase/core/vnet/net_listener.h"

namespace tcpsubpub {

class TcpServerNode : public corekit::Object,
                      public corekit::Closer,
                      public std::enable_shared_from_this<TcpServerNode> {
 public:
  TcpServerNode(std::string network, std::string addr);
  // Closes and joins the connection threads.
  ~TcpServerNode() override;
  TcpServerNode(const TcpServerNode&) = delete;
  TcpServerNode& operator=(const TcpServerNode&) = delete;

  // Starts listening once.
  void checkStart();
  // Stops listening, ends every connection ("请求关闭") and waits for their
  // threads.
  corekit::Error Close() override;
  // Publishes the bytes on "send"; the number of connections that took them.
  int64_t PubBuf(int64_t max, const corekit::Bytes& buf);

  // 0 or less: no limit.
  void SetMaxOnline(int64_t n) { maxonline.store(n); }
  int32_t ConnectCount() const { return connectcnt.load(); }
  subpub::Subchannel& Hub() { return *ex; }
  // The listener; made by checkStart.
  vnet::NetListenerPtr Listener();
  // The listener's wait after a failed attempt; read by checkStart.
  std::atomic<corekit::Duration> ListenRetry{30 * corekit::Second};

 private:
  struct serverConn;
  void handleConn(int fd, const std::string& remote);
  void spawn(hnet::NetConnPtr conn);
  void joinFinished();

  std::atomic<int32_t> sessionSN{0};
  std::atomic<int32_t> connectcnt{0};
  std::atomic<int32_t> startedflag{0};
  const std::string network;
  const std::string addr;
  std::atomic<int64_t> maxonline{0};
  const std::shared_ptr<subpub::Subchannel> ex;

  std::atomic<bool> closing_{false};
  std::mutex mu_;
  vnet::NetListenerPtr serv;                  // guarded by mu_
  std::list<std::thread> threads_;            // guarded by mu_
  std::list<std::thread::id> finished_;       // guarded by mu_
};

}  // namespace tcpsubpub
