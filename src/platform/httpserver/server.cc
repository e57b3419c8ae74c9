/*
 * Binds a TCP port, accepts connections in a coroutine and starts one Conn for each admitted
 * socket. The calls go Listen, Serve, Close: Serve blocks its caller until the accept loop has
 * ended, while Close marks the state closed and posts the acceptor's close, which fails the
 * pending accept and so ends the loop. The loop and the posted close share ownership of State, so
 * it can outlive the Server. The mutex in State covers the flags, the final error and the
 * connection list.
 */
#include "platform/httpserver/server.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <atomic>
#include <map>
#include <utility>
#include <vector>

#include <sys/socket.h>

#include "corekit/clock.h"
#include "corekit/format.h"
#include "corekit/sys_logger.h"
#include "platform/httpserver/serve_mux.h"
#include "platform/httpserver/server_internal.h"
#include "platform/netio/conn_cap.h"
#include "platform/netio/io_pool.h"

namespace httpserver {

using namespace internal;

struct Server::State : std::enable_shared_from_this<State> {
  explicit State(const ServerOptions& o) : cap(o.MaxConns, o.Share) {}

  std::shared_ptr<ConnConfig> cfg;
  std::unique_ptr<tcp::acceptor> acceptor;  // set by Listen, before serving
  netio::ConnCap cap;
  std::string addr;
  // Accept failures by cause: each reaches the log once a minute.
  std::map<std::string, std::pair<corekit::SteadyTime, int64_t>> acceptFails;  // accept loop only

  std::mutex mu;
  std::condition_variable cv;
  bool serving = false;                     // guarded by mu
  bool ended = false;                       // guarded by mu: the accept loop has left
  bool closed = false;                      // guarded by mu
  corekit::Error accept_err;                // guarded by mu
  // Weak, so the list keeps no finished connection alive.
  std::vector<std::weak_ptr<Conn>> conns;   // guarded by mu

  asio::awaitable<void> AcceptLoop();
  // Past the cap: an answer if the socket takes it now, then the close.
  void refuse(int fd);
  // A failed accept the loop waits out, logged once a minute per cause.
  void acceptFailed(const boost::system::error_code& ec);
  void Track(const std::shared_ptr<Conn>& c);
};

namespace {

// Splits at the last colon and strips the brackets of an IPv6 host: "[::1]:80" gives "::1" and
// "80". Without a colon the port is empty, which Listen takes as 0.
std::pair<std::string, std::string> SplitHostPort(std::string_view address) {
  size_t colon = address.rfind(':');
  if (colon == std::string_view::npos) return {std::string(address), ""};
  std::string host(address.substr(0, colon));
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  return {host, std::string(address.substr(colon + 1))};
}

std::string EndpointText(const tcp::endpoint& ep) {
  std::string host = ep.address().to_string();
  if (ep.address().is_v6()) host = "[" + host + "]";
  return host + ":" + std::to_string(ep.port());
}

}  // namespace

namespace {

// A function-local static is ready on first use, even when another file's static initializer
// builds a ServerOptions.
std::atomic<corekit::Duration>& headTimeout() {
  static std::atomic<corekit::Duration> d{kDefaultHeadTimeout};
  return d;
}

}  // namespace

void SetDefaultHeadTimeout(corekit::Duration d) { headTimeout().store(d > 0 ? d : kDefaultHeadTimeout); }

corekit::Duration DefaultHeadTimeout() { return headTimeout().load(); }

const corekit::Error& ErrServerClosed() {
  static const corekit::Error& err = corekit::NewProcessError("http: Server closed");
  return err;
}

Server::Server(std::shared_ptr<Handler> handler, ServerOptions opts) : st_(std::make_shared<State>(opts)) {
  auto cfg = std::make_shared<ConnConfig>();
  // The empty deleter lets the shared pointer refer to the default mux without owning it.
  cfg->handler = handler ? std::move(handler) : std::shared_ptr<Handler>(&DefaultServeMux(), [](Handler*) {});
  cfg->pool = opts.Pool ? opts.Pool : &DefaultHandlerPool();
  cfg->opts = opts;
  st_->cfg = std::move(cfg);
}

Server::~Server() { Close(); }

corekit::Error Server::Listen(std::string_view network, std::string_view address) {
  auto fail = [&](std::string_view op, const boost::system::error_code& ec) {
    return corekit::Errorf("listen %s %s: %s: %s", network, address, op, ec.message());
  };
  if (network != "tcp" && network != "tcp4" && network != "tcp6") {
    return corekit::Errorf("listen %s %s: unknown network %s", network, address, network);
  }
  auto [host, port] = SplitHostPort(address);
  boost::system::error_code ec;
  auto& ctx = netio::Context();
  tcp::endpoint ep;
  if (host.empty()) {
    // Plain "tcp" means IPv4 here and in the lookup below; only "tcp6" selects IPv6. The port is
    // filled in later.
    ep = tcp::endpoint(network == "tcp6" ? tcp::v6() : tcp::v4(), 0);
  } else {
    tcp::resolver resolver(ctx);
    // A blocking lookup on the caller's thread; only the first result is used.
    auto results = resolver.resolve(network == "tcp6" ? tcp::v6() : tcp::v4(), host, "", ec);
    if (ec || results.empty()) return fail("lookup", ec);
    ep = results.begin()->endpoint();
  }
  unsigned long portNum = 0;
  if (!port.empty()) {
    char* end = nullptr;
    portNum = std::strtoul(port.c_str(), &end, 10);
    // "80x" stops the parse at the x and "-1" wraps to a huge number, so both are refused.
    if (*end != '\0' || portNum > 65535) return corekit::Errorf("listen %s %s: invalid port %s", network, address, port);
  }
  ep.port(static_cast<unsigned short>(portNum));
  // The accept loop and the close posted by Close both run on this strand, so they do not touch
  // the acceptor at the same time.
  auto acc = std::make_unique<tcp::acceptor>(asio::make_strand(ctx));
  if (acc->open(ep.protocol(), ec)) return fail("socket", ec);
  // Has to precede bind to have an effect on it. A failure here is not reported, as bind
  // overwrites ec.
  acc->set_option(asio::socket_base::reuse_address(true), ec);
  if (acc->bind(ep, ec)) return fail("bind", ec);
  if (acc->listen(asio::socket_base::max_listen_connections, ec)) return fail("listen", ec);
  // Read back from the socket, so a request for port 0 shows the port the system picked.
  st_->addr = EndpointText(acc->local_endpoint(ec));
  st_->acceptor = std::move(acc);
  return corekit::Error();
}

std::string Server::Addr() const { return st_->addr; }

void Server::State::Track(const std::shared_ptr<Conn>& c) {
  std::lock_guard<std::mutex> lk(mu);
  // Sweeping only at multiples of 64 keeps the cost per connection low: with 64 entries of which
  // 60 have expired, the list shrinks to 4 before the new one joins; with none expired, the next
  // sweep comes at 128.
  if (conns.size() >= 64 && conns.size() % 64 == 0) {
    std::erase_if(conns, [](const std::weak_ptr<Conn>& w) { return w.expired(); });
  }
  conns.push_back(c);
}

// Runs on the accept loop, so the send must not block: a full socket buffer loses the answer.
// MSG_NOSIGNAL keeps a peer that has left from raising SIGPIPE.
void Server::State::refuse(int fd) {
  static constexpr std::string_view kBusy =
      "HTTP/1.1 503 Service Unavailable\r\nX-Content-Type-Options: nosniff\r\nConnection: close\r\n"
      "Content-Length: 0\r\n\r\n";
  (void)!::send(fd, kBusy.data(), kBusy.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  if (const int64_t n = cap.DueRefusals(); n > 0) {
    corekit::LogPrintf("[%s]连接数已达上限(%d)或描述符将尽, 已拒绝%d个连接", addr, cap.Cap(), n);
  }
}

// The first failure of a cause logs a count of 1. If 200 more follow within the minute they are
// only counted, and the next one after it logs 201.
void Server::State::acceptFailed(const boost::system::error_code& ec) {
  auto& [logged, unlogged] = acceptFails[ec.message()];
  unlogged++;
  const corekit::SteadyTime now = corekit::SteadyNow();
  // A default time marks a cause not logged yet; it needs its own test because the steady clock's
  // zero may lie less than a minute back.
  if (logged != corekit::SteadyTime{} && now - logged < std::chrono::minutes(1)) return;
  logged = now;
  corekit::LogPrintf("[%s]接受连接失败:%s(次数:%d), 稍后继续侦听", addr, ec.message(), std::exchange(unlogged, 0));
}

asio::awaitable<void> Server::State::AcceptLoop() {
  // Holds State for as long as the loop runs, even if the Server is destroyed meanwhile.
  auto self = shared_from_this();
  auto backoff = std::chrono::milliseconds(5);
  asio::steady_timer pause(acceptor->get_executor());
  for (;;) {
    // Taken before the accept because the new socket is created on the leased context; the lease
    // then moves into the Conn.
    netio::ConnectionLease lease = netio::TakeConnectionContext();
    auto [ec, socket] =
        co_await acceptor->async_accept(lease.Context().get_executor(), asio::as_tuple(asio::use_awaitable));
    if (ec) {
      std::unique_lock<std::mutex> lk(mu);
      // Close sets closed before it posts the acceptor's close, so the failure it causes is seen
      // here as a shutdown and leaves accept_err empty.
      if (closed || ec == asio::error::operation_aborted || ec == asio::error::bad_descriptor) {
        if (!closed) accept_err = corekit::Errorf("accept %s: %s", addr, ec.message());
        break;
      }
      // The mutex must not stay locked across the co_await below, which may resume on another
      // thread.
      lk.unlock();
      // Out of descriptors and the like pass; wait and try again.
      acceptFailed(ec);
      pause.expires_after(backoff);
      // Repeated failures wait 5, 10, 20 ms and so on up to 1 s; a successful accept resets this.
      backoff = std::min(backoff * 2, std::chrono::milliseconds(1000));
      co_await pause.async_wait(asio::as_tuple(asio::use_awaitable));
      continue;
    }
    backoff = std::chrono::milliseconds(5);
    boost::system::error_code ignore;
    if (!cap.Admit(socket.native_handle())) {
      refuse(socket.native_handle());
      socket.close(ignore);
      continue;
    }
    socket.set_option(tcp::no_delay(true), ignore);
    auto conn = std::make_shared<Conn>(std::move(socket), std::move(lease), cfg);
    // Tracking comes before the look at closed. If Close runs after Track, it finds the connection
    // in the list; if it ran before, stop is true and the loop aborts the connection itself. In
    // the reverse order a Close in between would miss it.
    Track(conn);
    bool stop;
    {
      std::lock_guard<std::mutex> lk(mu);
      stop = closed;
    }
    if (stop) {
      conn->Abort();
      break;
    }
    auto exec = conn->executor();
    // The connection is held until its loop has begun (and then by the
    // loop itself): it may begin on another thread after this one has
    // moved on.
    asio::co_spawn(exec, [conn] { return conn->Run(); }, asio::detached);
  }
  std::lock_guard<std::mutex> lk(mu);
  ended = true;
  cv.notify_all();
}

corekit::Error Server::Serve() {
  {
    std::lock_guard<std::mutex> lk(st_->mu);
    if (!st_->acceptor) return corekit::NewError("http: Server not listening");
    if (st_->closed) return ErrServerClosed();
    if (st_->serving) return corekit::NewError("http: Server already serving");
    st_->serving = true;
  }
  asio::co_spawn(st_->acceptor->get_executor(), st_->AcceptLoop(), asio::detached);
  std::unique_lock<std::mutex> lk(st_->mu);
  // Ends with Close, with a broken acceptor, or when the I/O context stops.
  while (!st_->ended) {
    // A stopped context no longer resumes the accept loop, so ended would stay false; the
    // one-second timeout gives a chance to notice that.
    if (!st_->cv.wait_for(lk, std::chrono::seconds(1), [this] { return st_->ended; }) &&
        netio::Context().stopped()) {
      break;
    }
  }
  return st_->closed ? ErrServerClosed() : st_->accept_err;
}

void Server::Close() {
  std::vector<std::weak_ptr<Conn>> conns;
  {
    std::lock_guard<std::mutex> lk(st_->mu);
    // A repeated call ends here, such as the destructor's after an explicit Close.
    if (st_->closed) return;
    st_->closed = true;
    conns.swap(st_->conns);
    // Without Serve there is no accept loop to set this.
    if (!st_->serving) st_->ended = true;
  }
  if (st_->acceptor) {
    // Capturing st_ keeps the acceptor alive until the posted close has run.
    asio::post(st_->acceptor->get_executor(), [st = st_] {
      boost::system::error_code ec;
      st->acceptor->close(ec);
    });
  }
  for (auto& w : conns) {
    // Abort only posts to the connection's executor, so Close can return before the sockets are
    // closed.
    if (auto c = w.lock()) c->Abort();
  }
}

}  // namespace httpserver
