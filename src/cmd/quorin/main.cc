// quorin: the plugin host.
#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

#include "cmd/quorin/host_run.h"
#include "platform/netio/conn_cap.h"

int main(int argc, char** argv) {
  // glibc gives busy threads arenas of their own, up to eight per core, and
  // keeps what they once held: a host left running for weeks under changing
  // load grows without bound. One arena per core bounds that; fewer make
  // busy threads wait on each other's arena locks (with four, a database
  // list served to 16 clients lost a third of its rate to them).
  // MALLOC_ARENA_MAX still overrides.
  if (std::getenv("MALLOC_ARENA_MAX") == nullptr) {
    mallopt(M_ARENA_MAX, static_cast<int>(std::max(4u, std::thread::hardware_concurrency())));
  }
  // Large blocks (request bodies of megabytes) are mapped and go back to
  // the system when freed. Left to itself glibc raises this bound to the
  // largest block freed so far, and such blocks then stay in the arenas.
  // MALLOC_MMAP_THRESHOLD_ still overrides.
  if (std::getenv("MALLOC_MMAP_THRESHOLD_") == nullptr) mallopt(M_MMAP_THRESHOLD, 128 << 10);
  // Every client and peer takes a descriptor; the stock soft limit (1,024)
  // runs out long before the hard one. The figure is logged at start.
  netio::RaiseFileLimit();
  quorin::SetupPackages();
  return quorin::Run(argc, argv);
}
