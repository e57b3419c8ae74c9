// One PUBLISH of data handed to a Redis plugin (its bytes as
// utils::TryGetBuf takes them), as "wredis.ex" and "wredis.pub" both do it:
// every failure counts in send_err_n, a failed PUBLISH also gives its
// warning text to warn, a success stamps last_pub_t and adds to the rate.
// Thread-safe.
#pragma once

#include <any>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "corekit/error.h"
#include "hux/goutils/utils/rate_monitor.h"
#include "vek-plugs/sp/redis/redis_client.h"

namespace wredis {

struct PublishCounters {
  std::atomic<uint32_t>& send_err_n;
  std::atomic<int64_t>& last_pub_t;
  utils::MonitorSpeedSizeRec& monitor_send;
};

// "尚未建立连接" without client, "数据为nil" without data, "未知的数据" for
// data without bytes, else the client's error.
corekit::Error PublishData(const std::shared_ptr<redis::RedisClient>& c, const std::string& topic,
                           const std::any& data, PublishCounters counters,
                           const std::function<void(std::string)>& warn);

}  // namespace wredis
