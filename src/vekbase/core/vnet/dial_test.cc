#include "vekbase/core/vnet/dial.h"

#include <gtest/gtest.h>

#include <string>

namespace vnet {
namespace {

// A port the resolver would wrap (99999 is 34463 modulo 65536) or take as
// "any" must never reach connect.
TEST(DialTest, RefusesPortsOutsideTheirRange) {
  for (const char* addr : {"127.0.0.1:99999", "127.0.0.1:65536", "127.0.0.1:0", "127.0.0.1:-1", "127.0.0.1:+80",
                           "127.0.0.1:", "[::1]:131071"}) {
    auto [fd, err] = DialTcp(addr);
    EXPECT_EQ(fd, -1) << addr;
    ASSERT_TRUE(err) << addr;
    EXPECT_EQ(err.Error(), std::string("dial tcp ") + addr + ": invalid port");
  }
}

}  // namespace
}  // namespace vnet
