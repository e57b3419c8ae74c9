// TcpCliConn: one outbound TCP connection, dialled directly or through a
// SOCKS5 proxy (no authentication) within kDialTimeout. No framing and no
// thread: the owner dials, reads and writes on its own thread and may
// Close from another, which ends a dial or wakes a read in progress.
//
// Thread-safe. Hold it in a shared_ptr (NewTcpCliConn).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "corekit/error.h"
#include "vekbase/core/vnet/dial.h"

namespace vnet {

class TcpCliConn;
using TcpCliConnPtr = std::shared_ptr<TcpCliConn>;

class TcpCliConn : public std::enable_shared_from_this<TcpCliConn> {
 public:
  TcpCliConn() = default;
  TcpCliConn(const TcpCliConn&) = delete;
  TcpCliConn& operator=(const TcpCliConn&) = delete;

  std::string GetRemoteAddr() const;
  // Store the value when it differs; the current connection is kept.
  bool ConfigRemoteAddr(std::string_view addr);
  bool ConfigProxyDialAddr(std::string_view addr);
  // Dials the remote address (through the proxy when one is set); reports
  // to OnConneceted or OnConnectFail.
  corekit::Error Open();
  // 0 when connected, else Open: 1 on success, -1 on failure.
  int CheckConnect();
  // One read or write; (-1, corekit::ErrClosedPipe) without a connection.
  // A read at the peer's end gives (0, "EOF").
  std::pair<int64_t, corekit::Error> Read(std::span<char> buf);
  // A Read that waits at most d (d <= 0: as long as Read); one that runs
  // out of time fails with ErrReadTimeout() and keeps the connection.
  std::pair<int64_t, corekit::Error> ReadWithin(std::span<char> buf, corekit::Duration d);
  std::pair<int64_t, corekit::Error> Write(std::string_view data);
  // Cuts a dial in progress short; forgets and closes the connection,
  // corekit::ErrClosedPipe without one.
  corekit::Error Close();

  // Set before the first Open.
  std::function<void(TcpCliConn& c)> OnConneceted;
  std::function<void(TcpCliConn& c, const corekit::Error& err)> OnConnectFail;

 private:
  struct Socket;

  std::shared_ptr<Socket> current() const;

  mutable std::mutex mu_;
  std::string addr;                  // guarded by mu_
  std::string proxyDialAddr;         // guarded by mu_
  std::shared_ptr<Socket> conn;      // guarded by mu_
  std::shared_ptr<DialCancel> dialing;  // guarded by mu_: the dial in progress
};

TcpCliConnPtr NewTcpCliConn();

// The errors of a read at the peer's end ("EOF") and of a ReadWithin that
// ran out of time ("read tcp: i/o timeout"), compared by identity.
const corekit::Error& ErrEOF();
const corekit::Error& ErrReadTimeout();

}  // namespace vnet
