// WsServeCore: what the WebSocket server plugins share: the executor that
// writes their frames (one group per connection), the pair of rate
// records and the router path. Thread-safe.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "hux/goutils/utils/multi_group_task.h"
#include "hux/plg/plgnet/ws_monitors.h"
#include "hux/plg/plgnet/ws_path.h"

namespace plgnet {

class WsServeCore {
 public:
  ~WsServeCore() { Monitors().Remove(); }

  // The executor (work type 2, 1 to 32 workers, started) and the rate
  // records; once.
  void Create();
  // Rate records removed, executor stopped, path removed.
  void Shutdown();
  // path.Config, with a warning under the plugin id when another plugin
  // holds the path.
  void MountPath(const std::string& plugId, const std::string& url, const WsConnFunc& fn);
  // None before Create.
  utils::MultiGroupTaskPtr Workers() const;
  WsMonitors Monitors() const;

  WsPath path;

 private:
  mutable std::mutex mu_;
  utils::MultiGroupTaskPtr workers_;  // guarded by mu_
  WsMonitors monitors_;               // guarded by mu_
};

}  // namespace plgnet
