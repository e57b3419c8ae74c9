#include "hux/goutils/hnet/tcp_clt.h"

#include <chrono>

#include "corekit/catch_panic.h"
#include "corekit/clock.h"
#include "corekit/format.h"
#include "hux/goutils/hnet/asio_socket.h"
#include "hux/goutils/utils/panic_handler.h"
#include "platform/netio/io_pool.h"

namespace hnet {
namespace {

constexpr corekit::Duration kRetryWait = corekit::Second;
constexpr auto kStopWait = std::chrono::seconds(10);

int64_t NowNs() { return corekit::Now().UnixNano(); }

}  // namespace

// The socket side of one started run; used on its strand only.
struct TcpClt::Io {
  explicit Io(asio::io_context& ctx) : strand(asio::make_strand(ctx)), sock(strand), timer(strand) {}

  asio::strand<asio::io_context::executor_type> strand;
  tcp::socket sock;
  asio::steady_timer timer;
};

struct TcpCltLoop {
  // A user callback under the toolkit's catcher.
  template <class F>
  static void Call(F&& fn) {
    utils::CallWithPanicHandler(std::forward<F>(fn));
  }

  // One attempt; true when connected.
  static asio::awaitable<bool> connect(TcpClt& c, TcpClt::Io& io) {
    std::string addr = c.GetRemoteAddr();
    if (addr.empty()) co_return false;
    if (c.BeforeConnect) {
      bool go = true;
      Call([&] { go = c.BeforeConnect(c); });
      if (!go) co_return false;
    }
    auto [err, ep] = co_await ResolveTcp("dial", addr, false);
    if (!err) {
      // 0 connecting, 1 done, 2 timed out; shared with the timer's handler,
      // which may run after this frame is gone.
      auto state = std::make_shared<int>(0);
      io.timer.expires_after(std::chrono::nanoseconds(c.ConnectTimeout.load()));
      io.timer.async_wait([&io, state](const boost::system::error_code& ec) {
        if (ec || *state != 0) return;
        *state = 2;
        boost::system::error_code ignored;
        io.sock.close(ignored);
      });
      auto [ec] = co_await io.sock.async_connect(ep, kAwait);
      io.timer.cancel();
      if (*state == 2) {
        err = corekit::Errorf("dial tcp %s: i/o timeout", addr);
      } else if (ec) {
        err = corekit::Errorf("dial tcp %s: %s", addr, ec.message());
      }
      *state = 1;
    }
    if (err || c.terminated.load()) {
      boost::system::error_code ignored;
      io.sock.close(ignored);
      if (err && c.ConnectedFail) Call([&] { c.ConnectedFail(c, err); });
      co_return false;
    }
    boost::system::error_code ignored;
    io.sock.set_option(tcp::no_delay(true), ignored);
    c.writer_.Attach(io.sock.native_handle());
    c.hasSocket.store(true);
    c.connecttime.store(NowNs());
    c.lastrecv_t.store(0);
    c.connectedflag.store(1);
    if (c.AfterConnected) Call([&] { c.AfterConnected(c); });
    co_return true;
  }

  static asio::awaitable<void> run(std::shared_ptr<TcpClt> self, std::shared_ptr<TcpClt::Io> io) {
    TcpClt& c = *self;
    while (!c.terminated.load()) {
      if (!c.hasSocket.load() && !co_await connect(c, *io)) {
        co_await Pause(io->timer, kRetryWait);
        continue;
      }
      std::string buf = c.OnMakeRecvBufFunc ? c.OnMakeRecvBufFunc() : std::string(1024, '\0');
      if (buf.empty()) buf.resize(1024);
      auto [ec, n] = co_await io->sock.async_read_some(asio::buffer(buf), kAwait);
      if (!ec) {
        buf.resize(n);
        c.lastrecv_t.store(NowNs());
        if (c.RecvMonitor) c.RecvMonitor->Delta(static_cast<int64_t>(n));
        if (c.AfterRecvBuf) Call([&] { c.AfterRecvBuf(c, std::move(buf)); });
        continue;
      }
      c.RequestDisconnect(ec.message());
      if (c.AfterDisconnected) Call([&] { c.AfterDisconnected(c); });
      c.hasSocket.store(false);
      c.writer_.Detach();
      boost::system::error_code ignored;
      io->sock.close(ignored);
    }
    if (c.hasSocket.exchange(false)) {
      c.writer_.Detach();
      boost::system::error_code ignored;
      io->sock.close(ignored);
    }
    std::lock_guard lock(c.mu_);
    c.loops--;
    c.io_.reset();
    c.startFlag.store(0);
    c.loopEnded_.notify_all();
  }
};

TcpClt::TcpClt() = default;
TcpClt::~TcpClt() = default;

TcpCltPtr NewTcpClt() { return std::make_shared<TcpClt>(); }

std::string TcpClt::GetRemoteAddr() const {
  std::lock_guard lock(mu_);
  return addr;
}

bool TcpClt::SetAddress(std::string_view a) {
  std::lock_guard lock(mu_);
  if (addr == a) return false;
  addr = std::string(a);
  return true;
}

std::string TcpClt::GetDisReason() const {
  std::lock_guard lock(mu_);
  return DisReason;
}

void TcpClt::Start() {
  int32_t expected = 0;
  if (!startFlag.compare_exchange_strong(expected, 1)) return;
  terminated.store(false);
  auto io = std::make_shared<Io>(netio::Context());
  {
    std::lock_guard lock(mu_);
    io_ = io;
    loops++;
  }
  asio::co_spawn(io->strand, TcpCltLoop::run(shared_from_this(), io), CoroutineEnded);
}

void TcpClt::Stop() {
  std::shared_ptr<Io> io;
  {
    std::lock_guard lock(mu_);
    if (loops == 0) return;
    io = io_;
  }
  terminated.store(true);
  RequestDisconnect("STOP");
  if (io) {
    // Ends a connect attempt or the retry wait.
    asio::post(io->strand, [io] {
      io->timer.cancel();
      if (!io->sock.is_open()) return;
      boost::system::error_code ignored;
      io->sock.cancel(ignored);
    });
  }
  std::unique_lock lock(mu_);
  loopEnded_.wait_for(lock, kStopWait, [&] { return loops == 0; });
}

void TcpClt::RequestDisconnect(std::string_view reason) {
  int32_t expected = 1;
  if (connectedflag.compare_exchange_strong(expected, 0)) {
    std::lock_guard lock(mu_);
    DisReason = std::string(reason);
  }
  writer_.Shutdown();
}

bool TcpClt::CheckRecvTimeOut(corekit::Duration d) const {
  if (!Connected()) return false;
  int64_t now = NowNs();
  if (now - connecttime.load() < d) return false;
  int64_t last = lastrecv_t.load();
  return last == 0 || now - last > d;
}

std::pair<int64_t, corekit::Error> TcpClt::Write(std::string_view bytes) {
  if (!hasSocket.load()) return {-1, corekit::NewError("connection is not connected")};
  auto [n, err] = writer_.Write(bytes);
  if (err) {
    RequestDisconnect(err.Error());
  } else if (SendMonitor) {
    SendMonitor->Delta(n);
  }
  return {n, err};
}

}  // namespace hnet
