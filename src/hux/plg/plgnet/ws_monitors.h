// The pair of byte-and-count rate records (frames sent and received) that
// every WebSocket plugin registers at the process monitor centre.
#pragma once

#include <memory>

#include "hux/goutils/utils/rate_monitor.h"

namespace plgnet {

struct WsMonitors {
  std::shared_ptr<utils::MonitorSpeedSizeRec> send;
  std::shared_ptr<utils::MonitorSpeedSizeRec> recv;

  // Both made and registered (with the centre's rate task started); once.
  void Create();
  // Both taken from the centre; the records stay readable.
  void Remove() const;
  bool Made() const { return send != nullptr; }
};

// "SpeedSize, SpeedIO" of a record; empty for none.
std::string SpeedText(const std::shared_ptr<utils::MonitorSpeedSizeRec>& rec);

}  // namespace plgnet
