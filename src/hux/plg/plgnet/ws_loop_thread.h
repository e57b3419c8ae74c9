// The thread that runs a topic client's loop (WsHttpClt::Start, under the
// failure catcher) for the client's owner, who stops and joins it.
#pragma once

#include <atomic>
#include <memory>
#include <thread>

#include "hux/MyProj/PrjHttpWs/ws_http_clt.h"

namespace plgnet {

class WsLoopThread {
 public:
  WsLoopThread() = default;
  ~WsLoopThread() { StopAndJoin(); }
  WsLoopThread(const WsLoopThread&) = delete;
  WsLoopThread& operator=(const WsLoopThread&) = delete;

  // Once.
  void Run(PrjHttpWs::WsHttpCltPtr c);
  // Stops the client until its loop has ended, then joins; on the loop's
  // own thread (a callback letting go of the owner) it detaches instead.
  void StopAndJoin();
  bool Ended() const { return ended_->load(); }

 private:
  PrjHttpWs::WsHttpCltPtr clt_;
  // Shared with the thread, which may outlive a detaching owner.
  const std::shared_ptr<std::atomic<bool>> ended_ = std::make_shared<std::atomic<bool>>(false);
  std::thread thread_;
};

}  // namespace plgnet
