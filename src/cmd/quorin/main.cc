// quorin: the plugin host.
#include "cmd/quorin/host_run.h"

int main(int argc, char** argv) {
  quorin::SetupPackages();
  return quorin::Run(argc, argv);
}
