// RecvRecord: what the Redis receivers show of the message they handle:
// the last one's channel and size, whether a hand-over runs and since
// when, the received rate, and the last hand-over slower than 500 ms.
// Begin and End run on the one receiving thread; the texts may be read
// from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "corekit/bytes.h"
#include "corekit/time.h"
#include "hux/goutils/utils/rate_monitor.h"

namespace wredis {

class RecvRecord {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kSlowHandOver{500};

  // Marks the hand-over of one message as running; its start.
  Clock::time_point Begin(const std::string& channel, const corekit::Bytes& payload);
  // Marks it ended; one slower than kSlowHandOver is kept as the warning.
  void End(const std::string& channel, const corekit::Bytes& payload, Clock::time_point start);

  // "[%s][%s][%d]" of the last message.
  std::string LastRecv() const;
  // With a hand-over running: "%s, 分发耗时:%s".
  std::string LastRecvBusy() const;
  std::string LastWarnDisp() const;
  corekit::Time LastRecvT() const;
  int32_t WorkFlag() const { return last_recv_workflag.load(); }

  const std::shared_ptr<utils::MonitorSpeedSizeRec> monitor_recv = utils::NewMonitorSpeedSizeRec();

 private:
  std::atomic<uint8_t> last_recv_workflag{0};
  mutable std::mutex mu;
  std::string last_recv;       // guarded by mu
  corekit::Time last_recv_t;   // guarded by mu
  std::string last_warn_disp;  // guarded by mu
};

}  // namespace wredis
