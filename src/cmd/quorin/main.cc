// quorin: the plugin host.
#include <malloc.h>

#include <cstdlib>

#include "cmd/quorin/host_run.h"

int main(int argc, char** argv) {
  // glibc gives busy threads arenas of their own, up to eight per core, and
  // keeps what they once held: a host left running for weeks under changing
  // load grows without bound. Four arenas cost no measurable throughput in
  // the executor and HTTP benchmarks; MALLOC_ARENA_MAX still overrides.
  if (std::getenv("MALLOC_ARENA_MAX") == nullptr) mallopt(M_ARENA_MAX, 4);
  quorin::SetupPackages();
  return quorin::Run(argc, argv);
}
