// quorin: the plugin host. Until the host is assembled it reports what it
// is and when it was built.
#include <cstdio>

int main() {
  std::printf("quorin (built %s %s)\n", __DATE__, __TIME__);
  return 0;
}
