/*
 * Runs ResolveTcp to its end on a private io_context and compares either the exact error text or
 * the resulting port. The rows cover numbers out of range, signs, and empty or zero ports for both
 * listening and dialing.
 */
#include "hux/goutils/hnet/asio_socket.h"

#include <gtest/gtest.h>

namespace hnet {
namespace {

// run returns once the coroutine has finished, so capturing locals by reference holds and out is
// filled before it is returned.
std::pair<corekit::Error, tcp::endpoint> resolve(const std::string& addr, bool listening) {
  asio::io_context ctx;
  std::pair<corekit::Error, tcp::endpoint> out;
  asio::co_spawn(
      ctx, [&]() -> asio::awaitable<void> { out = co_await ResolveTcp("op", addr, listening, "tcp4"); },
      asio::detached);
  ctx.run();
  return out;
}

TEST(ResolveTcp, PortsOutsideTheirRangeAreRefusedNotWrapped) {
  struct Row {
    const char* addr;
    bool listening;
    const char* err;  // empty: resolves
    uint16_t port;
  };
  // Cut to 16 bits, 99999 would become 34463 and 65536 would become 0, hence the refusals. Port 0
  // and an empty port pass only when listening, and ":" leaves both host and port to their
  // defaults.
  const Row rows[] = {
      {"127.0.0.1:99999", true, "op tcp4 127.0.0.1:99999: invalid port \"99999\" (0 for a free one, or 1-65535)", 0},
      {"localhost:99999", false, "op tcp4 localhost:99999: invalid port \"99999\" (1-65535)", 0},
      {"127.0.0.1:65536", false, "op tcp4 127.0.0.1:65536: invalid port \"65536\" (1-65535)", 0},
      {"127.0.0.1:-1", true, "op tcp4 127.0.0.1:-1: invalid port \"-1\" (0 for a free one, or 1-65535)", 0},
      {"127.0.0.1:+80", false, "op tcp4 127.0.0.1:+80: invalid port \"+80\" (1-65535)", 0},
      {"127.0.0.1:0", false, "op tcp4 127.0.0.1:0: invalid port \"0\" (1-65535)", 0},
      {"127.0.0.1:", false, "op tcp4 127.0.0.1:: invalid port \"\" (1-65535)", 0},
      {"127.0.0.1:65535", false, "", 65535},
      {"127.0.0.1:0", true, "", 0},
      {":", true, "", 0},
      {"localhost:8080", false, "", 8080},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.addr) + (row.listening ? " listening" : " dialing"));
    auto [err, ep] = resolve(row.addr, row.listening);
    // Success counts as an empty text, so one comparison covers both outcomes.
    EXPECT_EQ(err ? err.Error() : std::string(), row.err);
    if (!err) {
      EXPECT_EQ(ep.port(), row.port);
    }
  }
}

}  // namespace
}  // namespace hnet
