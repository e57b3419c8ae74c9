// MonitorPair: the two optional rate records (bytes and frames sent and
// received) of a service or a client; set and read from any thread.
#pragma once

#include <memory>
#include <mutex>

#include "hux/goutils/utils/rate_monitor.h"

namespace PrjHttpWs {

class MonitorPair {
 public:
  using RecPtr = std::shared_ptr<utils::MonitorSpeedSizeRec>;

  // Either may be null.
  void Config(RecPtr send, RecPtr recv) {
    std::lock_guard<std::mutex> lk(mu_);
    send_ = std::move(send);
    recv_ = std::move(recv);
  }
  RecPtr Send() const {
    std::lock_guard<std::mutex> lk(mu_);
    return send_;
  }
  RecPtr Recv() const {
    std::lock_guard<std::mutex> lk(mu_);
    return recv_;
  }

 private:
  mutable std::mutex mu_;
  RecPtr send_;  // guarded by mu_
  RecPtr recv_;  // guarded by mu_
};

}  // namespace PrjHttpWs
