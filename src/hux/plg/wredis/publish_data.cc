/*
 * Sends one value to a topic, checking client, data and bytes in that order before the server is
 * asked. The counters are references to the caller's own, so the results show there at once.
 */
#include "hux/plg/wredis/publish_data.h"

#include "corekit/clock.h"
#include "corekit/format.h"
#include "corekit/time_text.h"
#include "hux/goutils/utils/capabilities.h"

namespace wredis {
namespace {

const corekit::Error& ErrNotConnected = corekit::NewProcessError("尚未建立连接");
const corekit::Error& ErrNilData = corekit::NewProcessError("数据为nil");
const corekit::Error& ErrUnknownData = corekit::NewProcessError("未知的数据");

}  // namespace

corekit::Error PublishData(const std::shared_ptr<redis::RedisClient>& c, const std::string& topic,
                           const std::any& data, PublishCounters counters,
                           const std::function<void(std::string)>& warn) {
  // Each failing return passes through here, which keeps send_err_n at one per failed call.
  auto fail = [&](const corekit::Error& err) {
    counters.send_err_n.fetch_add(1);
    return err;
  };
  if (!c) return fail(ErrNotConnected);
  if (!data.has_value()) return fail(ErrNilData);
  auto [buf, ok] = utils::TryGetBuf(data);
  if (!ok) return fail(ErrUnknownData);
  if (auto err = c->Do({"PUBLISH", topic, buf}).second) {
    warn(corekit::Sprintf("[%s]topic:%s, err:%s", corekit::NowString(), topic, err.Error()));
    return fail(err);
  }
  // Reached only when the server accepted the command. Its count of receivers is ignored, so a
  // message nobody listened to also counts as sent.
  counters.last_pub_t.store(corekit::NowUnix());
  counters.monitor_send.Delta(static_cast<int64_t>(buf.size()));
  return {};
}

}  // namespace wredis
