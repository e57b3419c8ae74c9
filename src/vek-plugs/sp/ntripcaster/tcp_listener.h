// TcpListener: the caster's listener, the toolkit's listening loop
// (hnet::NetListener) retrying every 1 s, with the caster's status texts.
// Past its share of the process's connections a connection is answered
// kReplyBusy and closed.
// Every accepted socket goes to HandleConnFunc, which owns it from then
// on; it runs on the I/O threads and must only take the socket over.
//
// Thread-safe. Set the callbacks before the loop starts. Hold it in a
// shared_ptr.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "corekit/error.h"
#include "hux/goutils/hnet/net_listener.h"

namespace ntripcaster {

// To a connection the caster has no room for: past the port's share, or
// past the part of it its kind (rovers, stations) keeps.
inline constexpr std::string_view kReplyBusy = "HTTP/1.0 503 Service Unavailable\r\n\r\n";

class TcpListener : public std::enable_shared_from_this<TcpListener> {
 public:
  TcpListener();

  // Stores what differs; a change makes a listening loop listen anew.
  // false when nothing changed.
  bool Config(std::string_view network, std::string_view addr);
  // Runs the loop and returns once it has ended (after Close).
  void Open();
  // The same without waiting; nothing when it runs already.
  void CheckStart();
  // Ends the loop and frees the port; "use of closed network connection"
  // when the loop never ran.
  corekit::Error Close();
  // 0 never opened, 1 listening, -1 opened and not listening.
  int64_t Status() const;
  // "未启动", "[<bound address>]侦听成功", else the last failure.
  std::string StatusString() const;
  bool Active() const { return inner->Active(); }
  // The bound address while listening ("127.0.0.1:40321"), else empty.
  std::string ListenAddr() const { return inner->GetListenAddr(); }

  std::function<void(hnet::NetConnPtr conn)> HandleConnFunc;
  std::function<void(const corekit::Error& err)> OnErr;
  std::function<void(const std::string& network, const std::string& addr)> OnListenSucc;

 private:
  // Hands the inner loop's events to this listener's callbacks.
  void wire();
  void failed(const corekit::Error& err);

  const hnet::NetListenerPtr inner;
  std::once_flag wired;
  mutable std::mutex mu;
  std::string network;  // guarded by mu
  std::string addr;     // guarded by mu
  std::string errmsg;   // guarded by mu
};

}  // namespace ntripcaster
