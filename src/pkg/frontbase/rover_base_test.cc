#include "pkg/frontbase/rover_base.h"

#include <gtest/gtest.h>

#include <atomic>

namespace frontbase {
namespace {

std::atomic<int32_t>& alive() {
  static std::atomic<int32_t> n{0};
  return n;
}

TEST(RoverBase, ByteCountsPassTwoGigabytes) {
  struct Bare : RoverBase {
    Bare() : RoverBase(alive()) {}
    void OnLogin(const ntripcaster::NtripRequestHead&) override {}
    void OnConnected() override {}
    void OnData(const corekit::Bytes&) override {}
    void OnClosed(const std::string&) override {}
    void OnPingTimer() override {}
    corekit::Error Close() override { return {}; }
  } r;
  for (int i = 0; i < 3; i++) r.CountSent(size_t{1} << 30);
  EXPECT_EQ(r.sendBytes.load(), int64_t{3} << 30);
}

}  // namespace
}  // namespace frontbase
