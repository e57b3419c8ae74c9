// TcpClientNode: one outbound connection shared by the sessions whose
// settings give the same key. Its read loop (a thread of its own) dials,
// redials RedialPause after every failure or loss and publishes on its hub:
//   "buf" (bytes) for every read;
//   "evt" (2, addr, sendStrConnected) after a dial, once that text is written;
//   "evt" (10, error) after a failed dial;
//   "evt" (5, error text) when the connection was lost; a later loss is
//   reported again only after a dial has failed.
// The hub's callbacks run on the read loop's thread.
//
// Thread-safe. Made by the client-node store (newTcpClientNode).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "corekit/capabilities.h"
#include "corekit/error.h"
#include "corekit/object.h"
#include "corekit/subpub/subchannel.h"
#include "corekit/time.h"
#include "vekbase/core/vnet/tcp_cli_conn.h"

namespace tcpsubpub {

class TcpClientNode : public corekit::Object, public corekit::Closer {
 public:
  TcpClientNode(std::string addr, std::string proxydialAddr, std::string sendStrConnected);
  // Stops the read loop and joins it.
  ~TcpClientNode() override;
  TcpClientNode(const TcpClientNode&) = delete;
  TcpClientNode& operator=(const TcpClientNode&) = delete;

  // Starts the connection and its read loop once.
  void checkStart();
  // Ends the read loop (it closes the connection); corekit::ErrClosedPipe
  // when never started.
  corekit::Error checkClose();
  // checkClose, then waits for the read loop to end.
  corekit::Error Close() override;

  subpub::Subchannel& Hub() { return *ex; }
  // The pause before dialing again.
  std::atomic<corekit::Duration> RedialPause{corekit::Second};

 private:
  void readLoop();
  void pause();

  std::atomic<int32_t> disflag{0};
  std::atomic<int32_t> closedflag{0};
  std::atomic<int32_t> startedflag{0};
  std::mutex lk;  // serialises checkStart and checkClose
  const std::string addr;
  const std::string proxydialAddr;
  const std::string sendStrConnected;
  vnet::TcpCliConnPtr tcpcli;  // guarded by lk; fixed once started
  const std::shared_ptr<subpub::Subchannel> ex;
  std::thread reader_;  // guarded by lk

  std::mutex pauseMu_;
  std::condition_variable pauseCv_;
};

}  // namespace tcpsubpub
