// CrossAccess: a plugin's "http-allow-cross-access" for routes it mounts
// itself: whether pages of other sites may send them requests that change
// state (a WebSocket upgrade among them); closed until the setting says
// otherwise. Thread-safe; the routes read it at each request.
#pragma once

#include <atomic>
#include <memory>

#include "hux/MyProj/wrapper/super_value.h"
#include "platform/httpserver/handler.h"

namespace plgnet {

class CrossAccess {
 public:
  // Takes the setting when conf has it.
  void ReloadConf(const wrapper::SuperValue& conf);
  bool Open() const { return open_->load(); }
  // h open to other sites while the setting says so.
  std::shared_ptr<httpserver::Handler> Wrap(std::shared_ptr<httpserver::Handler> h) const;

 private:
  const std::shared_ptr<std::atomic<bool>> open_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace plgnet
