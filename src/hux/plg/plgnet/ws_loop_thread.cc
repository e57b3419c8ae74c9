#include "hux/plg/plgnet/ws_loop_thread.h"

#include <chrono>

#include "hux/goutils/utils/panic_handler.h"

namespace plgnet {

void WsLoopThread::Run(PrjHttpWs::WsHttpCltPtr c) {
  clt_ = std::move(c);
  thread_ = std::thread([ended = ended_, c = clt_] {
    utils::CallWithPanicHandler([&] { c->Start(); });
    ended->store(true);
  });
}

void WsLoopThread::StopAndJoin() {
  if (!thread_.joinable()) return;
  if (thread_.get_id() == std::this_thread::get_id()) {
    clt_->Stop();
    thread_.detach();
    return;
  }
  // A Stop that comes before the loop has begun is undone by its start,
  // so stop again until the loop is over.
  while (!ended_->load()) {
    clt_->Stop();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  thread_.join();
}

}  // namespace plgnet
