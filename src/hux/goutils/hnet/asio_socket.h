// Asio pieces shared by this package's .cc files. Never include it from a
// header: Asio stays out of every other translation unit.
#pragma once

#include <algorithm>
#include <atomic>
#include <boost/asio.hpp>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "corekit/error.h"
#include "corekit/time.h"

namespace hnet {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// Results of awaited operations as (error, value...) instead of throws.
inline constexpr auto kAwait = asio::as_tuple(asio::use_awaitable);

// The completion of every spawned coroutine: a failure that escaped it is
// recorded like one of a thread (dump file) instead of ending an I/O thread.
void CoroutineEnded(std::exception_ptr failure);

// "host:port" or "[v6]:port" into its parts; false without a ":".
bool SplitHostPort(std::string_view addr, std::string& host, std::string& port);

// The first address of host and port on network "tcp", "tcp4" (IPv4 only)
// or "tcp6" (IPv6 only); an empty host is every interface when listening
// and the loopback when dialing. A numeric port must lie in 1-65535; 0 or
// none asks for a free port when listening. Else the error "<op>
// <network> <addr>: <why>", or "<op> <network>: unknown network <network>".
asio::awaitable<std::pair<corekit::Error, tcp::endpoint>> ResolveTcp(std::string_view op, std::string addr,
                                                                      bool listening,
                                                                      std::string_view network = "tcp");

// An open, bound, listening acceptor on addr, or the error.
asio::awaitable<corekit::Error> ListenTcp(tcp::acceptor& acceptor, const std::string& addr,
                                          std::string_view network = "tcp");

// "ip:port"
std::string EndpointText(const tcp::endpoint& ep);

// A pause that doubles after each failure up to a bound and starts over
// after a success. By default the pause before listening again after an
// accept failure (out of descriptors, say): 10 ms doubling up to 1 s, so
// that a lasting failure does not spin.
class AcceptBackoff {
 public:
  AcceptBackoff() = default;
  AcceptBackoff(corekit::Duration min, corekit::Duration max) : min_(min), max_(max), next_(min) {}
  corekit::Duration Next() {
    corekit::Duration d = next_;
    next_ = std::min(next_ * 2, max_);
    return d;
  }
  void Reset() { next_ = min_; }

 private:
  corekit::Duration min_ = 10 * corekit::Millisecond;
  corekit::Duration max_ = corekit::Second;
  corekit::Duration next_ = min_;
};

// The listening side of one started run of a server or listener; used on
// its strand only, except terminated.
struct AcceptorIo {
  explicit AcceptorIo(asio::io_context& ctx) : strand(asio::make_strand(ctx)), acceptor(strand), timer(strand) {}
  // Ends the run from any thread: closes the acceptor and cancels a pause.
  static void End(const std::shared_ptr<AcceptorIo>& io);
  // Closes the acceptor from any thread; the run listens again.
  static void CloseAcceptor(const std::shared_ptr<AcceptorIo>& io);

  asio::strand<asio::io_context::executor_type> strand;
  tcp::acceptor acceptor;
  asio::steady_timer timer;
  // Per run, so that a restart cannot revive a loop that is ending.
  std::atomic<bool> terminated{false};
};

// An accept that failed for want of descriptors, memory or a peer that
// left: the listening socket is sound, so the listener pauses and goes on
// with it. Any other failure means the socket itself is broken.
bool TransientAcceptError(const boost::system::error_code& ec);

// Sleeps d unless the timer is cancelled first.
asio::awaitable<void> Pause(asio::steady_timer& timer, corekit::Duration d);

corekit::Error ErrorOf(const boost::system::error_code& ec);

}  // namespace hnet
