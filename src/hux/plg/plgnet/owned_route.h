// OwnedRoute: one path of the shared router as one plugin holds it. The
// path is registered only while free and removed only by the plugin that
// registered it, so closing a plugin whose path another plugin held first
// leaves that plugin's route in place. Thread-safe.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "platform/httpserver/handler.h"

namespace plgnet {

class OwnedRoute {
 public:
  OwnedRoute() = default;
  OwnedRoute(const OwnedRoute&) = delete;
  OwnedRoute& operator=(const OwnedRoute&) = delete;
  ~OwnedRoute() { Unmount(); }

  // Removes the route held before, then registers h at path (an empty path
  // only removes). false when another plugin holds the path: nothing is
  // registered then, and Held stays false.
  bool Mount(const std::string& path, std::shared_ptr<httpserver::Handler> h);
  // Removes the path when this holds it.
  void Unmount();
  bool Held() const;

 private:
  mutable std::mutex mu_;
  std::string path_;   // guarded by mu_
  bool held_ = false;  // guarded by mu_
};

// The warning of a plugin whose path another plugin holds.
std::string PathTakenText(const std::string& path);

}  // namespace plgnet
