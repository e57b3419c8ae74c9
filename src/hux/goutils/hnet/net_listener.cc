#include "hux/goutils/hnet/net_listener.h"

#include <sys/socket.h>

#include "corekit/format.h"
#include "hux/goutils/hnet/asio_socket.h"
#include "hux/goutils/utils/logger.h"
#include "hux/goutils/utils/panic_handler.h"
#include "hux/goutils/utils/time_helpers.h"
#include "platform/netio/io_pool.h"

namespace hnet {
namespace {

// Connections taken from the backlog at once before the loop awaits again.
constexpr int kBacklogBatch = 256;

}  // namespace

struct NetListenerLoop {
  static void Call(const std::function<void()>& fn) { utils::CallWithPanicHandler(fn); }

  // Listens once; false after reporting the failure.
  static asio::awaitable<bool> listen(NetListener& l, AcceptorIo& io) {
    std::string network, addr;
    {
      std::lock_guard lock(l.mu_);
      network = l.network;
      addr = l.addr;
    }
    corekit::Error err;
    std::string lastErr;
    if (network.empty() || addr.empty()) {
      std::string what = corekit::Sprintf("没有配置连接(network:%s, addr:%s)!", network, addr);
      lastErr = corekit::Sprintf("[%s]%s", utils::NowString(), what);
      err = corekit::NewError(what);
    } else {
      err = co_await ListenTcp(io.acceptor, addr, network);
      if (err) lastErr = corekit::Sprintf("[%s]侦听失败:(network:%s, addr:%s), %s", utils::NowString(), network, addr,
                                          err.Error());
    }
    if (err) {
      {
        std::lock_guard lock(l.mu_);
        l.last_err = lastErr;
      }
      if (l.OnErr) Call([&] { l.OnErr(err); });
      co_return false;
    }
    {
      std::lock_guard lock(l.mu_);
      boost::system::error_code ignored;
      l.listenAddr = EndpointText(io.acceptor.local_endpoint(ignored));
    }
    l.listening.store(true);
    if (l.OnListenSucc) Call([&] { l.OnListenSucc(network, addr); });
    co_return true;
  }

  static asio::awaitable<void> run(std::shared_ptr<NetListener> self, std::shared_ptr<AcceptorIo> io) {
    NetListener& l = *self;
    AcceptBackoff backoff;
    while (!io->terminated.load()) {
      if (!io->acceptor.is_open()) {
        if (!co_await listen(l, *io)) {
          co_await Pause(io->timer, l.RetryInterval.load());
          continue;
        }
      }
      auto [ec, sock] = co_await io->acceptor.async_accept(kAwait);
      if (!ec) {
        backoff.Reset();
        handOn(l, std::move(sock));
        takeBacklog(l, *io);
        continue;
      }
      corekit::Error err = ErrorOf(ec);
      if (io->terminated.load()) break;
      // Out of descriptors, say: listening on is what lets the next client
      // in once some are free; listening again might not get a socket.
      if (io->acceptor.is_open() && TransientAcceptError(ec)) {
        if (l.acceptFails_.Due(ec.message(), err.Error()) > 0 && l.OnErr) Call([&] { l.OnErr(err); });
        co_await Pause(io->timer, backoff.Next());
        continue;
      }
      l.listening.store(false);
      boost::system::error_code ignored;
      io->acceptor.close(ignored);
      if (io->terminated.load()) break;
      if (l.OnErr) Call([&] { l.OnErr(err); });
      co_await Pause(io->timer, backoff.Next());
    }
    boost::system::error_code ignored;
    io->acceptor.close(ignored);
    l.listening.store(false);
    std::lock_guard lock(l.mu_);
    l.loops--;
    if (l.io_ == io) l.io_.reset();
    l.listenAddr.clear();
    l.loopEnded_.notify_all();
  }

  // A burst of connections waits in the kernel's backlog: taking them here,
  // without a trip through the I/O threads for each, keeps a busy machine
  // from making the last of them wait seconds. A failure is left to the
  // next async accept, which reports it.
  static void takeBacklog(NetListener& l, AcceptorIo& io) {
    boost::system::error_code ec;
    io.acceptor.non_blocking(true, ec);
    for (int i = 0; i < kBacklogBatch && !ec && !io.terminated.load(); i++) {
      tcp::socket sock = io.acceptor.accept(ec);
      if (!ec) handOn(l, std::move(sock));
    }
  }

  // Without a handler the connection is closed rather than leaked.
  static void handOn(NetListener& l, tcp::socket sock) {
    boost::system::error_code ec;
    if (!l.conns_.Admit(sock.native_handle())) {
      if (!l.RefusalReply.empty()) {
        // What the peer sent already is read first: unread input would
        // turn the close into a reset that loses the answer.
        char head[2048];
        (void)!::recv(sock.native_handle(), head, sizeof head, MSG_DONTWAIT);
        (void)!::send(sock.native_handle(), l.RefusalReply.data(), l.RefusalReply.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
      }
      sock.close(ec);
      if (const int64_t n = l.conns_.DueRefusals(); n > 0) {
        utils::AppLogger().WarnTypef("", "[%s]连接数已达上限(%d)或描述符将尽, 已拒绝%d个连接", l.GetListenAddr(),
                                     l.conns_.Cap(), n);
      }
      return;
    }
    std::string local = EndpointText(sock.local_endpoint(ec));
    std::string remote = EndpointText(sock.remote_endpoint(ec));
    std::string network;
    {
      std::lock_guard lock(l.mu_);
      network = l.network;
    }
    auto conn = std::make_unique<NetConn>(sock.release(ec), network, local, remote);
    if (l.HandleConnFunc) Call([&] { l.HandleConnFunc(std::move(conn)); });
  }
};

NetListener::~NetListener() = default;

NetListenerPtr NewNetListener() { return std::make_shared<NetListener>(); }

bool NetListener::Config(std::string_view n, std::string_view a) {
  {
    std::lock_guard lock(mu_);
    if (network == n && addr == a) return false;
    network = std::string(n);
    addr = std::string(a);
  }
  closeSocket();
  return true;
}

int64_t NetListener::Status() const {
  if (!Active()) return 0;
  return listening.load() ? 1 : -1;
}

std::string NetListener::StatusString() const {
  int64_t st = Status();
  std::lock_guard lock(mu_);
  if (st == 0) return "未启动";
  if (st < 0) return last_err;
  return "[" + addr + "]侦听成功";
}

std::string NetListener::GetListenAddr() const {
  std::lock_guard lock(mu_);
  return listenAddr;
}

void NetListener::CheckStart() {
  int32_t expected = 0;
  if (!startflag.compare_exchange_strong(expected, 1)) return;
  startLoop();
}

void NetListener::Open() {
  startflag.store(1);
  startLoop();
  std::unique_lock lock(mu_);
  loopEnded_.wait(lock, [&] { return loops == 0; });
}

void NetListener::startLoop() {
  auto io = std::make_shared<AcceptorIo>(netio::Context());
  {
    std::lock_guard lock(mu_);
    io_ = io;
    loops++;
  }
  asio::co_spawn(io->strand, NetListenerLoop::run(shared_from_this(), io), CoroutineEnded);
}

void NetListener::closeSocket() {
  std::shared_ptr<AcceptorIo> io;
  {
    std::lock_guard lock(mu_);
    io = io_;
  }
  if (io) AcceptorIo::CloseAcceptor(io);
}

void NetListener::BreakConnect() { closeSocket(); }

void NetListener::Close() {
  std::shared_ptr<AcceptorIo> io;
  {
    std::lock_guard lock(mu_);
    io = io_;
  }
  if (io) AcceptorIo::End(io);
  startflag.store(0);
}

}  // namespace hnet
