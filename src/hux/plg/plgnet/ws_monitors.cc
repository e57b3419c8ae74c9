#include "hux/plg/plgnet/ws_monitors.h"

#include <any>

#include "corekit/time.h"

namespace plgnet {

namespace {
constexpr corekit::Duration kMonitorPeriod = 2 * corekit::Second;
}  // namespace

void WsMonitors::Create() {
  if (Made()) return;
  send = utils::NewMonitorSpeedSizeRec();
  recv = utils::NewMonitorSpeedSizeRec();
  utils::DefaultMonitorCenter()->AddMonitor(send);
  utils::DefaultMonitorCenter()->AddMonitor(recv);
  utils::DefaultMonitorCenter()->CheckStartSpeedTaskEx(kMonitorPeriod);
}

void WsMonitors::Remove() const {
  for (const auto& rec : {send, recv}) {
    if (rec) utils::DefaultMonitorCenter()->RemoveMonitorRec(std::any(corekit::ObjectPtr(rec)));
  }
}

std::string SpeedText(const std::shared_ptr<utils::MonitorSpeedSizeRec>& rec) {
  return rec ? rec->SpeedSize() + ", " + rec->SpeedIO() : std::string();
}

}  // namespace plgnet
