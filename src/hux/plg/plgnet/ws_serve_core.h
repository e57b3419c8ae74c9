// WsServeCore: what the WebSocket server plugins share: the executor that
// writes their frames (one group per connection), the pair of rate
// records, the router path and the open connections, which get a
// going-away close when the plugin shuts down. Thread-safe.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "hux/MyProj/PrjHttpWs/ws_stream.h"
#include "hux/goutils/utils/multi_group_task.h"
#include "hux/plg/plgnet/ws_monitors.h"
#include "hux/plg/plgnet/ws_path.h"

namespace plgnet {

// The open connections of a plugin, held weakly; ended ones are dropped
// whenever the list has doubled since. Thread-safe.
class WsOpenStreams {
 public:
  // false after Take: the plugin is going, and s has been closed as going
  // away (a handshake that ended while the plugin shut down).
  bool Add(const std::shared_ptr<PrjHttpWs::WsStream>& s);
  // The ones still open; later ones are refused.
  std::vector<std::shared_ptr<PrjHttpWs::WsStream>> Take();

 private:
  std::mutex mu_;
  std::vector<std::weak_ptr<PrjHttpWs::WsStream>> streams_;  // guarded by mu_
  size_t pruned_size_ = 0;                                     // guarded by mu_
  bool taken_ = false;                                         // guarded by mu_
};

class WsServeCore {
 public:
  ~WsServeCore() { Monitors().Remove(); }

  // The executor (work type 2, 1 to 32 workers, started) and the rate
  // records; once.
  void Create();
  // Path removed, every open connection closed as going away (waiting
  // for that about a second at most), rate records removed, executor
  // stopped. Not from an I/O thread.
  void Shutdown();
  // path.Config, with a warning under the plugin id when another plugin
  // holds the path; the connections fn gets are tracked.
  void MountPath(const std::string& plugId, const std::string& url, const WsConnFunc& fn);
  // None before Create.
  utils::MultiGroupTaskPtr Workers() const;
  WsMonitors Monitors() const;

  WsPath path;

 private:
  mutable std::mutex mu_;
  utils::MultiGroupTaskPtr workers_;  // guarded by mu_
  WsMonitors monitors_;               // guarded by mu_
  // Shared with the route, which may still hand over a connection while
  // the plugin goes.
  const std::shared_ptr<WsOpenStreams> open_ = std::make_shared<WsOpenStreams>();
};

}  // namespace plgnet
