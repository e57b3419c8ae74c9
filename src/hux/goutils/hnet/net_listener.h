// NetListener: listens on a configured network ("tcp", "tcp4", "tcp6") and
// address, retrying every RetryInterval (30 s) until it can, and hands
// every accepted connection to HandleConnFunc, which owns it from then on
// (without one the connection is closed). Past its connection cap (its
// share of the process's budget, platform/netio/conn_cap.h) a connection
// gets RefusalReply if the socket takes it at once and is closed;
// refusals are logged once a minute. An
// accept that fails for want of descriptors or memory pauses the loop
// and it goes on listening (OnErr once a minute per cause); one that
// finds the socket broken listens again. The loop and the callbacks run
// on the process I/O threads: HandleConnFunc must hand the connection on
// quickly, as nothing else is accepted meanwhile.
//
// Thread-safe. Set the callbacks before CheckStart. Hold it in a
// shared_ptr (NewNetListener).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "corekit/error.h"
#include "corekit/time.h"
#include "hux/goutils/hnet/net_conn.h"
#include "hux/goutils/utils/failure_tally.h"
#include "platform/netio/conn_cap.h"

namespace hnet {

struct AcceptorIo;

class NetListener : public std::enable_shared_from_this<NetListener> {
 public:
  NetListener() = default;
  ~NetListener();
  NetListener(const NetListener&) = delete;
  NetListener& operator=(const NetListener&) = delete;

  // Stores both; a change closes the listening socket so that the loop
  // listens again with the new values. true when either changed.
  bool Config(std::string_view network, std::string_view addr);
  bool Active() const { return startflag.load() == 1; }
  // 0 not started, 1 listening, -1 started and not listening.
  int64_t Status() const;
  // "未启动", the last listening failure, or "[<addr>]侦听成功".
  std::string StatusString() const;
  // The bound address while listening ("127.0.0.1:40321"), else empty.
  std::string GetListenAddr() const;
  // Starts the loop once.
  void CheckStart();
  // Runs the loop, returning once it has ended after Close.
  void Open();
  // Closes the listening socket: the loop reports the accept error and
  // listens again.
  void BreakConnect();
  // Ends the loop and closes the listening socket.
  void Close();

  std::function<void(NetConnPtr conn)> HandleConnFunc;
  std::function<void(const corekit::Error& err)> OnErr;
  std::function<void(const std::string& network, const std::string& addr)> OnListenSucc;
  // The wait after a failed attempt to listen.
  std::atomic<corekit::Duration> RetryInterval{30 * corekit::Second};
  // Written to a connection refused past the cap; empty: none. Set before
  // the loop starts.
  std::string RefusalReply;
  // The most connections it keeps open, within its share of the budget;
  // <= 0: netio::DefaultConnCap().
  void SetMaxConns(int64_t n) { conns_.SetCap(n); }
  int64_t MaxConns() const { return conns_.Cap(); }

 private:
  friend struct NetListenerLoop;

  void startLoop();
  void closeSocket();

  std::atomic<int32_t> startflag{0};
  std::atomic<bool> listening{false};

  mutable std::mutex mu_;
  std::string network;     // guarded by mu_
  std::string addr;        // guarded by mu_
  std::string last_err;    // guarded by mu_
  std::string listenAddr;  // guarded by mu_
  std::shared_ptr<AcceptorIo> io_;  // guarded by mu_; while the loop runs
  std::condition_variable loopEnded_;
  int32_t loops = 0;  // guarded by mu_
  netio::ConnCap conns_;
  utils::FailureTally acceptFails_{"", ""};  // never logs: OnErr is told
};

using NetListenerPtr = std::shared_ptr<NetListener>;

NetListenerPtr NewNetListener();

}  // namespace hnet
