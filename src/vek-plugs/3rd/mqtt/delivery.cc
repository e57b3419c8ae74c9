#include "vek-plugs/3rd/mqtt/delivery.h"

#include <atomic>

#include "corekit/format.h"
#include "corekit/grouptask/group_task.h"

namespace mqtt {

std::string NewDeliveryKey() {
  static std::atomic<int64_t> n{0};
  return corekit::Sprintf("mqtt.deliver:%d", n.fetch_add(1) + 1);
}

void Deliver(const std::string& key, std::function<void()> fn) {
  auto shared = std::make_shared<std::function<void()>>(std::move(fn));
  if (grouptask::DefaultGroupTask()->PostTaskFunc(key, [shared] { (*shared)(); })) (*shared)();
}

}  // namespace mqtt
