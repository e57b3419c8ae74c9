/*
 * Keeps the figures about received messages that status pages show. The receiver calls Begin
 * before handing a message over and passes the returned start to End afterwards; mu guards the
 * texts and the time, while the work flag is atomic.
 */
#include "hux/plg/wredis/recv_record.h"

#include "corekit/clock.h"
#include "corekit/format.h"
#include "corekit/hex.h"
#include "corekit/time_text.h"
#include "hux/goutils/utils/duration_text.h"

namespace wredis {

RecvRecord::Clock::time_point RecvRecord::Begin(const std::string& channel, const corekit::Bytes& payload) {
  const auto start = Clock::now();
  {
    std::lock_guard lock(mu);
    last_recv_t = corekit::Now();
    last_recv = corekit::Sprintf("[%s][%s][%d]", corekit::DateTimeString(last_recv_t), channel,
                                 static_cast<int64_t>(payload.size()));
  }
  // Set after the text and time are stored, so a reader that sees 1 finds those of the running
  // message.
  last_recv_workflag.store(1);
  monitor_recv->Delta(static_cast<int64_t>(payload.size()));
  return start;
}

void RecvRecord::End(const std::string& channel, const corekit::Bytes& payload, Clock::time_point start) {
  last_recv_workflag.store(0);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
  // Whole milliseconds are compared and the limit itself still passes: 500 ms is not recorded, 501
  // ms is.
  if (took <= kSlowHandOver) return;
  // Built before mu is taken, so the hex dump of a large payload does not hold up readers.
  std::string warn = corekit::Sprintf("[%s][%s]分发数据超时耗时:%d(ms), buf:%s", corekit::NowString(), channel,
                                      static_cast<int64_t>(took.count()), corekit::BufToHexStr(payload.view(), 0, ""));
  std::lock_guard lock(mu);
  last_warn_disp = std::move(warn);
}

std::string RecvRecord::LastRecv() const {
  std::lock_guard lock(mu);
  return last_recv;
}

std::string RecvRecord::LastRecvBusy() const {
  std::lock_guard lock(mu);
  if (last_recv_workflag.load() != 1) return last_recv;
  return corekit::Sprintf("%s, 分发耗时:%s", last_recv, utils::DurationStr(corekit::Now().Sub(last_recv_t)));
}

std::string RecvRecord::LastWarnDisp() const {
  std::lock_guard lock(mu);
  return last_warn_disp;
}

corekit::Time RecvRecord::LastRecvT() const {
  std::lock_guard lock(mu);
  return last_recv_t;
}

}  // namespace wredis
