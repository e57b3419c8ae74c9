#include "hux/goutils/hnet/tcp_clt.h"

#include <chrono>

#include "corekit/catch_panic.h"
#include "corekit/clock.h"
#include "corekit/format.h"
#include "hux/goutils/hnet/conn_socket.h"
#include "hux/goutils/utils/panic_handler.h"
#include "platform/netio/io_pool.h"

namespace hnet {
namespace {

constexpr corekit::Duration kRetryWait = corekit::Second;
constexpr auto kStopWait = std::chrono::seconds(10);

int64_t NowNs() { return corekit::Now().UnixNano(); }

}  // namespace

// One started run: its strand, the socket of the attempt under way and
// the retry timer; used on the strand only.
struct TcpClt::Io {
  explicit Io(asio::io_context& ctx) : strand(asio::make_strand(ctx)), dialing(strand), timer(strand) {}

  Strand strand;
  tcp::socket dialing;
  asio::steady_timer timer;
};

struct TcpCltLoop {
  // A user callback under the toolkit's catcher.
  template <class F>
  static void Call(F&& fn) {
    utils::CallWithPanicHandler(std::forward<F>(fn));
  }

  // The connection's writes report to the client while it lives.
  static void hook(const std::shared_ptr<TcpClt>& self, ConnSocket& cs) {
    std::weak_ptr<TcpClt> weak = self;
    cs.SetHooks({
        .written =
            [weak](int64_t n) {
              auto c = weak.lock();
              if (c && c->SendMonitor) c->SendMonitor->Delta(n);
            },
        // Only while it is still the client's connection.
        .failed =
            [weak, raw = &cs](ConnSocket::Failure, const std::string& text) {
              auto c = weak.lock();
              if (!c) return;
              bool current = false;
              {
                std::lock_guard lock(c->mu_);
                current = c->conn.get() == raw;
              }
              if (current) c->RequestDisconnect(text);
            },
    });
  }

  // One attempt; the connection, or none and the pause before the next.
  static asio::awaitable<std::shared_ptr<ConnSocket>> connect(const std::shared_ptr<TcpClt>& self, TcpClt::Io& io,
                                                             corekit::Duration& wait) {
    TcpClt& c = *self;
    wait = kRetryWait;
    std::string addr = c.GetRemoteAddr();
    if (addr.empty()) co_return nullptr;
    if (c.BeforeConnect) {
      bool go = true;
      Call([&] { go = c.BeforeConnect(c); });
      if (!go) co_return nullptr;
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
        io.dialing.close(ignored);
      });
      auto [ec] = co_await io.dialing.async_connect(ep, kAwait);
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
      io.dialing.close(ignored);
      if (!err || c.terminated.load()) co_return nullptr;
      wait = c.redial_.Failed("dial", err.Error());
      if (c.ConnectedFail) Call([&] { c.ConnectedFail(c, err); });
      co_return nullptr;
    }
    auto cs = std::make_shared<ConnSocket>(std::move(io.dialing), io.strand,
                                           SendLimits{c.SendBacklogBound.load(), c.WriteDeadline.load()});
    hook(self, *cs);
    {
      std::lock_guard lock(c.mu_);
      c.conn = cs;
    }
    c.connecttime.store(NowNs());
    c.lastrecv_t.store(0);
    c.connectedflag.store(1);
    c.redial_.Connected();
    if (c.AfterConnected) Call([&] { c.AfterConnected(c); });
    co_return cs;
  }

  static void drop(TcpClt& c, ConnSocket& cs) {
    {
      std::lock_guard lock(c.mu_);
      c.conn.reset();
    }
    cs.Close();
  }

  static asio::awaitable<void> run(std::shared_ptr<TcpClt> self, std::shared_ptr<TcpClt::Io> io) {
    TcpClt& c = *self;
    std::shared_ptr<ConnSocket> cs;
    corekit::Duration wait = 0;
    while (!c.terminated.load()) {
      if (!cs && !(cs = co_await connect(self, *io, wait))) {
        co_await Pause(io->timer, wait);
        continue;
      }
      std::string buf = c.OnMakeRecvBufFunc ? c.OnMakeRecvBufFunc() : std::string(1024, '\0');
      if (buf.empty()) buf.resize(1024);
      auto [ec, n] = co_await cs->sock.async_read_some(asio::buffer(buf), kAwait);
      if (!ec) {
        buf.resize(n);
        c.lastrecv_t.store(NowNs());
        if (c.RecvMonitor) c.RecvMonitor->Delta(static_cast<int64_t>(n));
        if (c.AfterRecvBuf) Call([&] { c.AfterRecvBuf(c, std::move(buf)); });
        continue;
      }
      c.RequestDisconnect(ec.message());
      if (c.AfterDisconnected) Call([&] { c.AfterDisconnected(c); });
      drop(c, *cs);
      cs.reset();
      if (c.terminated.load()) break;
      // A peer that accepts and drops must not make a hot loop of dials.
      co_await Pause(io->timer, c.redial_.Failed("lost", corekit::Sprintf("connection to %s ended: %s",
                                                                          c.GetRemoteAddr(), c.GetDisReason())));
    }
    if (cs) drop(c, *cs);
    std::lock_guard lock(c.mu_);
    c.loops--;
    c.io_.reset();
    c.startFlag.store(0);
    c.loopEnded_.notify_all();
  }
};

TcpClt::TcpClt() : redial_("", "TcpClt") {}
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
      if (!io->dialing.is_open()) return;
      boost::system::error_code ignored;
      io->dialing.cancel(ignored);
    });
  }
  std::unique_lock lock(mu_);
  loopEnded_.wait_for(lock, kStopWait, [&] { return loops == 0; });
}

void TcpClt::RequestDisconnect(std::string_view reason) {
  std::shared_ptr<ConnSocket> cs;
  {
    std::lock_guard lock(mu_);
    int32_t expected = 1;
    if (connectedflag.compare_exchange_strong(expected, 0)) DisReason = std::string(reason);
    cs = conn;
  }
  if (cs) cs->Shutdown();
}

bool TcpClt::CheckRecvTimeOut(corekit::Duration d) const {
  if (!Connected()) return false;
  int64_t now = NowNs();
  if (now - connecttime.load() < d) return false;
  int64_t last = lastrecv_t.load();
  return last == 0 || now - last > d;
}

std::pair<int64_t, corekit::Error> TcpClt::Write(std::string_view bytes) {
  std::shared_ptr<ConnSocket> cs;
  {
    std::lock_guard lock(mu_);
    cs = conn;
  }
  if (!cs) return {-1, corekit::NewError("connection is not connected")};
  return cs->Send(bytes);
}

}  // namespace hnet
