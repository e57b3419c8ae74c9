/*
 * Turns address texts into TCP endpoints, opens listening acceptors, and supplies the small pieces
 * accept loops are built from: ending a run, pausing, and sorting accept errors. ListenTcp goes
 * through ResolveTcp, which checks the port before anything reaches the resolver. Failures come
 * back as error values with the operation and address in their text. Acceptor and timer are
 * touched only on their strand, so calls from other threads are posted there.
 */
#include "hux/goutils/hnet/asio_socket.h"

#include <cerrno>

#include <cctype>
#include <charconv>
#include <chrono>
#include <optional>

#include "corekit/catch_panic.h"
#include "corekit/format.h"
#include "hux/goutils/utils/panic_handler.h"

namespace hnet {

void CoroutineEnded(std::exception_ptr failure) {
  if (!failure) return;
  try {
    // Rethrowing is the way to get at a failure held in an exception_ptr. The handler is called
    // inside the catch block, while the exception is still current; with panic catching off it
    // travels on to the thread running the coroutine.
    std::rethrow_exception(failure);
  } catch (...) {
    if (!corekit::CatchPanicEnabled()) throw;
    utils::PanicHandler();
  }
}

bool SplitHostPort(std::string_view addr, std::string& host, std::string& port) {
  // The last colon separates the port, so "[::1]:80" gives "::1" and "80", and ":8080" an empty
  // host. On false both outputs stay untouched.
  size_t colon = addr.rfind(':');
  if (colon == std::string_view::npos) return false;
  std::string_view h = addr.substr(0, colon);
  if (h.size() >= 2 && h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);
  host = std::string(h);
  port = std::string(addr.substr(colon + 1));
  return true;
}

namespace {

// Decimal digits only; 0 (or nothing) only where a free port is asked for.
std::optional<uint16_t> numericPort(std::string_view port, bool listening) {
  if (port.empty()) return listening ? std::optional<uint16_t>(0) : std::nullopt;
  uint32_t n = 0;
  auto [end, err] = std::from_chars(port.data(), port.data() + port.size(), n);
  if (err != std::errc() || end != port.data() + port.size() || n > 65535 || (n == 0 && !listening)) {
    return std::nullopt;
  }
  return static_cast<uint16_t>(n);
}

}  // namespace

// addr is copied into the coroutine, but op and network are views and must stay valid until it
// finishes.
asio::awaitable<std::pair<corekit::Error, tcp::endpoint>> ResolveTcp(std::string_view op, std::string addr,
                                                                      bool listening, std::string_view network) {
  using Result = std::pair<corekit::Error, tcp::endpoint>;
  if (network != "tcp" && network != "tcp4" && network != "tcp6") {
    co_return Result{corekit::Errorf("%s %s: unknown network %s", op, network, network), tcp::endpoint()};
  }
  std::string host, port;
  if (!SplitHostPort(addr, host, port)) {
    co_return Result{corekit::Errorf("%s %s %s: address %s: missing port in address", op, network, addr, addr),
                     tcp::endpoint()};
  }
  // A number out of range would reach the resolver, which wraps it round.
  std::optional<uint16_t> portNum;
  // Only a port starting with a digit or sign is judged as a number. A service name such as "http"
  // leaves portNum empty and goes to the resolver.
  if (port.empty() || std::isdigit(static_cast<unsigned char>(port.front())) || port.front() == '-' ||
      port.front() == '+') {
    portNum = numericPort(port, listening);
    if (!portNum) {
      co_return Result{corekit::Errorf("%s %s %s: invalid port \"%s\" (%s)", op, network, addr, port,
                                       listening ? "0 for a free one, or 1-65535" : "1-65535"),
                       tcp::endpoint()};
    }
    // Rewritten from the parsed value: an empty port becomes "0" and "0080" becomes "80".
    port = std::to_string(*portNum);
  }
  bool v6 = network == "tcp6";
  if (host.empty()) host = listening ? (v6 ? "::" : "0.0.0.0") : (v6 ? "::1" : "127.0.0.1");
  // Numeric addresses need no resolver (nor its thread and descriptors).
  boost::system::error_code ec;
  asio::ip::address ip = asio::ip::make_address(host, ec);
  // The shortcut needs a numeric port and, for tcp4 or tcp6, an address of that family. Otherwise
  // the resolver decides, limited to the family asked for.
  if (!ec && portNum && (network == "tcp" || ip.is_v6() == v6)) {
    co_return Result{corekit::Error(), tcp::endpoint(ip, *portNum)};
  }
  tcp::resolver::results_type results;
  try {
    tcp::resolver resolver(co_await asio::this_coro::executor);
    auto flags = listening ? tcp::resolver::passive : tcp::resolver::flags();
    if (network == "tcp") {
      std::tie(ec, results) = co_await resolver.async_resolve(host, port, flags, kAwait);
    } else {
      std::tie(ec, results) = co_await resolver.async_resolve(v6 ? tcp::v6() : tcp::v4(), host, port, flags, kAwait);
    }
  } catch (const std::exception& e) {
    co_return Result{corekit::Errorf("%s %s %s: %s", op, network, addr, e.what()), tcp::endpoint()};
  }
  if (ec) co_return Result{corekit::Errorf("%s %s %s: %s", op, network, addr, ec.message()), tcp::endpoint()};
  if (results.empty()) co_return Result{corekit::Errorf("%s %s %s: no address", op, network, addr), tcp::endpoint()};
  co_return Result{corekit::Error(), results.begin()->endpoint()};
}

// addr and network are references into the caller, which has to keep them until this coroutine is
// done.
asio::awaitable<corekit::Error> ListenTcp(tcp::acceptor& acceptor, const std::string& addr,
                                          std::string_view network) {
  auto [err, ep] = co_await ResolveTcp("listen", addr, true, network);
  if (err) co_return err;
  boost::system::error_code ec;
  // Each step runs only if the one before left no error, so ec holds the first failure. Address
  // reuse has to be set before bind to have an effect on it.
  if (!acceptor.open(ep.protocol(), ec) && !acceptor.set_option(tcp::acceptor::reuse_address(true), ec) &&
      !acceptor.bind(ep, ec) && !acceptor.listen(asio::socket_base::max_listen_connections, ec)) {
    co_return corekit::Error();
  }
  // Closing uses its own error code so that ec keeps the reason for the message. The closed
  // acceptor can be opened again on a later try.
  boost::system::error_code ignored;
  acceptor.close(ignored);
  co_return corekit::Errorf("listen %s %s: %s", network, addr, ec.message());
}

std::string EndpointText(const tcp::endpoint& ep) {
  std::string ip = ep.address().to_string();
  // The brackets keep the port apart from the colons of an IPv6 address, in the form SplitHostPort
  // reads back.
  if (ep.address().is_v6()) ip = "[" + ip + "]";
  return ip + ":" + std::to_string(ep.port());
}

void AcceptorIo::End(const std::shared_ptr<AcceptorIo>& io) {
  // Set before the close is posted, so a loop woken by the close or the cancelled pause already
  // sees that its run is over. The captured pointer keeps the object alive until the posted work
  // has run.
  io->terminated.store(true);
  asio::post(io->strand, [io] {
    boost::system::error_code ignored;
    io->acceptor.close(ignored);
    io->timer.cancel();
  });
}

void AcceptorIo::CloseAcceptor(const std::shared_ptr<AcceptorIo>& io) {
  // terminated stays false and the timer is left alone, which sets this apart from End.
  asio::post(io->strand, [io] {
    boost::system::error_code ignored;
    io->acceptor.close(ignored);
  });
}

asio::awaitable<void> Pause(asio::steady_timer& timer, corekit::Duration d) {
  // Setting the expiry cancels a wait still pending on this timer. The result of the wait is
  // dropped, so a caller that must know whether it was cut short checks its own state, such as
  // terminated.
  timer.expires_after(std::chrono::nanoseconds(d));
  co_await timer.async_wait(kAwait);
}

bool TransientAcceptError(const boost::system::error_code& ec) {
  // The numbers below are errno values and mean something only in the system category; another
  // category may use the same numbers for other errors.
  if (ec.category() != boost::system::system_category()) return false;
  switch (ec.value()) {
    case EMFILE:
    case ENFILE:
    case ENOBUFS:
    case ENOMEM:
    case ECONNABORTED:
    case EPROTO:
    case EPERM:
    case EINTR:
    case EAGAIN:
      return true;
    default:
      return false;
  }
}

corekit::Error ErrorOf(const boost::system::error_code& ec) {
  // The numeric value goes along with the message, so callers can still tell errors apart by code.
  return ec ? corekit::Error(ec.message(), ec.value()) : corekit::Error();
}

}  // namespace hnet
