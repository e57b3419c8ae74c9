// Blocking writes on a socket from any thread while its reads run on the
// I/O threads. The writer borrows the descriptor; whoever closes it first
// calls Shutdown (which also ends a write blocked on a peer that does not
// read), then Detach, then closes. Thread-safe.
#pragma once

#include <cstdint>
#include <shared_mutex>
#include <string_view>
#include <utility>

#include "corekit/error.h"

namespace hnet {

class FdWriter {
 public:
  void Attach(int fd);
  // Shuts the socket down both ways; pending and later reads and writes fail.
  void Shutdown();
  // Waits for writes in progress, then forgets the descriptor.
  void Detach();
  // (bytes written, error); "use of closed network connection" without a
  // descriptor.
  std::pair<int64_t, corekit::Error> Write(std::string_view data);

 private:
  std::shared_mutex mu_;
  int fd_ = -1;  // guarded by mu_
};

}  // namespace hnet
