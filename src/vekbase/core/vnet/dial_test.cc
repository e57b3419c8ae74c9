#include "vekbase/core/vnet/dial.h"

#include <gtest/gtest.h>

#include <string>

namespace vnet {
namespace {

// A port the resolver would wrap (99999 is 34463 modulo 65536), take as
// "any" or look up as a service name ("http" is 80) must never reach
// connect.
TEST(DialTest, RefusesPortsOutsideTheirRangeAndServiceNames) {
  for (const char* addr : {"127.0.0.1:99999", "127.0.0.1:65536", "127.0.0.1:0", "127.0.0.1:-1", "127.0.0.1:+80",
                           "127.0.0.1:", "[::1]:131071", "127.0.0.1:http", "127.0.0.1:redis", "127.0.0.1: 80",
                           "127.0.0.1:80 "}) {
    auto [fd, err] = DialTcp(addr);
    EXPECT_EQ(fd, -1) << addr;
    ASSERT_TRUE(err) << addr;
    EXPECT_EQ(err.Error(), std::string("dial tcp ") + addr + ": invalid port");
  }
}

TEST(DialTest, ParsePortTakesDecimalNumbersOnly) {
  struct {
    const char* text;
    int port;
  } rows[] = {{"1", 1}, {"6379", 6379}, {"065535", 0}, {"65535", 65535}, {"00080", 80}, {"0", 0},
              {"http", 0}, {"8o", 0}, {"", 0}, {"+1", 0}};
  for (const auto& r : rows) EXPECT_EQ(ParsePort(r.text), r.port) << r.text;
}

}  // namespace
}  // namespace vnet
