/*
 * Accepts connections in a coroutine, hands each admitted one to a connection object on a strand
 * of its own and keeps those online in a map by handle. Start claims startFlag and spawns the
 * accept loop; Stop ends that loop, asks the connections to disconnect and waits for the counts
 * under mu_ to reach zero. Bulk operations work on a snapshot of the map, so no lock is held while
 * a connection is sent to or disconnected. Idle checks are timed tasks that end themselves once
 * the generation they captured is out of date.
 */
#include "hux/goutils/hnet/tcp_server.h"

#include <algorithm>
#include <chrono>

#include "corekit/format.h"
#include "hux/goutils/hnet/asio_socket.h"
#include "hux/goutils/hnet/conn_socket.h"
#include "hux/goutils/utils/convert_helpers.h"
#include "hux/goutils/utils/logger.h"
#include "hux/goutils/utils/panic_handler.h"
#include "hux/goutils/utils/time_wheel_default.h"
#include "platform/netio/io_pool.h"

namespace hnet {
namespace {

// One deadline for both waits of Stop: time spent on the accept loop is taken from the time left
// for the connections.
constexpr auto kStopWait = std::chrono::seconds(10);

}  // namespace

TcpServer::TcpServer(std::string id)
    : id(std::move(id)), dna(utils::NewObjectDNA()), memPool(utils::NewMemBlockPool(1024)) {}

TcpServer::~TcpServer() = default;

TcpServerPtr NewTcpServerEx(std::string id) { return std::make_shared<TcpServer>(std::move(id)); }

std::string TcpServer::GetAddr() const {
  std::lock_guard lock(mu_);
  return addr;
}

std::string TcpServer::GetListenAddr() const {
  std::lock_guard lock(mu_);
  return listenAddr;
}

// The lock is released before the restart because Stop and Start take mu_ themselves, and a
// std::mutex cannot be locked twice by one thread.
bool TcpServer::SetAddress(std::string_view a) {
  {
    std::lock_guard lock(mu_);
    if (addr == a) return false;
    addr = std::string(a);
  }
  if (GetActive()) {
    Stop();
    Start();
  }
  return true;
}

// Takes effect at the next accepted connection; lowering it disconnects nobody by itself.
bool TcpServer::SetMaxOnline(uint32_t n) { return maxOnline.exchange(n) != n; }

void TcpServer::Start() {
  int32_t expected = 0;
  // The exchange lets one of several concurrent callers through, so a second accept loop is not
  // started beside the first.
  if (!startFlag.compare_exchange_strong(expected, 1)) return;
  if (timeout_sec_kick.load() > 0) restartKickTask();
  startAccept();
}

void TcpServer::StartSync() {
  Start();
  std::unique_lock lock(mu_);
  // Both conditions count: between a Stop and the end of its loop the flag is already 0 while the
  // loop still runs.
  loopEnded_.wait(lock, [&] { return acceptLoops == 0 && startFlag.load() == 0; });
}

// Each run gets an acceptor object of its own, with its own terminated flag. A loop left over from
// an earlier run therefore sees its own flag and not that of the new run. acceptLoops is raised
// before the coroutine is spawned, so a Stop that follows at once has something to wait for.
void TcpServer::startAccept() {
  auto listener = std::make_shared<AcceptorIo>(netio::Context());
  {
    std::lock_guard lock(mu_);
    netListen = listener;
    acceptLoops++;
  }
  asio::co_spawn(
      listener->strand,
      [self = shared_from_this(), l = listener]() -> asio::awaitable<void> {
        AcceptBackoff backoff;
        AcceptBackoff listenBackoff(self->ListenRetryMin.load(), self->ListenRetryMax.load());
        while (!l->terminated.load()) {
          if (!l->acceptor.is_open()) {
            corekit::Error err = co_await ListenTcp(l->acceptor, self->GetAddr());
            // Stop may have come during the wait, so terminated is checked again after the
            // co_await, before an error is reported or the address published.
            if (l->terminated.load()) break;
            if (err) {
              const corekit::Duration pause = listenBackoff.Next();
              // Stored before OnErr is called, so that the callback can read the coming pause from
              // GetListenRetry.
              self->listenRetry.store(pause);
              if (self->OnErr) utils::CallWithPanicHandler([&] { self->OnErr(*self, err); });
              co_await Pause(l->timer, pause);
              continue;
            }
            listenBackoff.Reset();
            self->listenRetry.store(0);
            {
              std::lock_guard lock(self->mu_);
              boost::system::error_code ignored;
              self->listenAddr = EndpointText(l->acceptor.local_endpoint(ignored));
            }
            if (self->OnListenSucc) utils::CallWithPanicHandler([&] { self->OnListenSucc(*self); });
          }
          // The socket is accepted straight onto the strand that its connection will use, so its
          // handlers do not share one with the accept loop.
          Strand strand = asio::make_strand(netio::Context());
          auto [ec, sock] = co_await l->acceptor.async_accept(strand, kAwait);
          if (l->terminated.load()) {
            if (!ec) sock.close(ec);
            break;
          }
          if (ec && l->acceptor.is_open() && TransientAcceptError(ec)) {
            // Out of descriptors, say: listening on lets the next client in
            // once some are free; listening again might not get a socket.
            corekit::Error err = ErrorOf(ec);
            // Only the report is limited; the pause below is taken on every such failure, or the
            // loop would spin while descriptors are short.
            if (self->acceptFails_.Due(ec.message(), err.Error()) > 0 && self->OnErr) {
              utils::CallWithPanicHandler([&] { self->OnErr(*self, err); });
            }
            co_await Pause(l->timer, backoff.Next());
            continue;
          }
          if (ec) {
            corekit::Error err = ErrorOf(ec);
            if (self->OnErr) utils::CallWithPanicHandler([&] { self->OnErr(*self, err); });
            // A closed acceptor sends the next pass through the listening branch above, which
            // opens it anew on the address then set.
            l->acceptor.close(ec);
            {
              std::lock_guard lock(self->mu_);
              self->listenAddr.clear();
            }
            co_await Pause(l->timer, backoff.Next());
            continue;
          }
          backoff.Reset();
          // Comes before the kick-out, so a connection that is refused does not cost an older one
          // its place.
          if (!self->conns_.Admit(sock.native_handle())) {
            sock.close(ec);
            if (const int64_t n = self->conns_.DueRefusals(); n > 0) {
              utils::AppLogger().WarnTypef("", "[%s]连接数已达上限(%d)或描述符将尽, 已拒绝%d个连接",
                                           self->GetListenAddr(), self->conns_.Cap(), n);
            }
            continue;
          }
          self->innerCheckKickOut();
          {
            std::lock_guard lock(self->mu_);
            // Counted before the connection exists and undone by connectionEnded at the very end
            // of its close. Stop can thus not miss one that is accepted but not yet online.
            self->liveConns++;
          }
          // The same queue goes to the socket, whose writer empties it, and to the connection,
          // which fills it.
          auto queue = std::make_shared<utils::MemBlockSyncList>(self->memPool, self->max_sending_size.load());
          auto cs = std::make_shared<ConnSocket>(std::move(sock), std::move(strand),
                                                 SendLimits{self->SendBacklogBound.load(), self->WriteDeadline.load()},
                                                 queue);
          auto conn = TcpServerClientConnection::Make(self, std::move(cs), std::move(queue));
          // Online before start: the read loop ends by removing the connection from the map and
          // would otherwise not find it there.
          self->addOnline(conn);
          conn->start();
        }
        boost::system::error_code ignored;
        l->acceptor.close(ignored);
        self->acceptLoopEnded();
      },
      CoroutineEnded);
}

// The count, the address and the wake-up change under one lock, so a waiter that sees no loop
// running also sees the address empty.
void TcpServer::acceptLoopEnded() {
  std::lock_guard lock(mu_);
  acceptLoops--;
  listenAddr.clear();
  loopEnded_.notify_all();
}

void TcpServer::connectionEnded() {
  std::lock_guard lock(mu_);
  liveConns--;
  loopEnded_.notify_all();
}

void TcpServer::Stop() {
  int32_t expected = 1;
  if (!startFlag.compare_exchange_strong(expected, 0)) return;
  // The running idle check finds its generation out of date at its next tick and ends there.
  checkTimeoutIntervalDNA.fetch_add(1);
  checkTimeoutTaskCnt.fetch_sub(1);
  std::shared_ptr<AcceptorIo> l;
  {
    std::lock_guard lock(mu_);
    l = std::move(netListen);
  }
  if (l) AcceptorIo::End(l);
  auto deadline = std::chrono::steady_clock::now() + kStopWait;
  std::unique_lock lock(mu_);
  // Disconnecting after the loop has ended also catches a connection
  // accepted while the loop was being stopped.
  loopEnded_.wait_until(lock, deadline, [&] { return acceptLoops == 0; });
  lock.unlock();
  DisconnectAll();
  lock.lock();
  loopEnded_.wait_until(lock, deadline, [&] { return liveConns == 0; });
  loopEnded_.notify_all();  // StartSync callers
}

// emplace leaves an existing entry alone, so on a duplicate handle the older connection stays in
// the map and the newcomer is not counted.
void TcpServer::addOnline(const TcpServerClientConnectionPtr& conn) {
  bool duplicate = false;
  {
    std::unique_lock lock(onlineMu_);
    duplicate = !onlineConnections.emplace(conn->GetHandle(), conn).second;
  }
  if (duplicate) {
    utils::AppLogger().WarnTypef(LogTypeStr, "连接(%d:%s)进入, handle重复!, 当前在线数:%d", conn->GetHandle(),
                                 conn->GetRemoteAddr(), onlineCount.load());
  } else {
    onlineCount.fetch_add(1);
  }
}

void TcpServer::removeOnline(const TcpServerClientConnection& conn) {
  bool found = false;
  {
    std::unique_lock lock(onlineMu_);
    auto it = onlineConnections.find(conn.GetHandle());
    // Compares the object too, not just the handle: a connection that lost out to a duplicate must
    // not remove the one that is really listed.
    found = it != onlineConnections.end() && it->second.get() == &conn;
    if (found) onlineConnections.erase(it);
  }
  if (found) {
    onlineCount.fetch_sub(1);
  } else {
    utils::AppLogger().WarnTypef(LogTypeStr, "连接(%d:%s)断开, 当前在线:%d, Onlines不包含Handle", conn.GetHandle(),
                                 conn.GetRemoteAddr(), onlineCount.load());
  }
}

// Copies the pointers under the shared lock, which keeps the connections alive for the caller.
// Callers may then visit or disconnect without blocking addOnline and removeOnline, but can meet a
// connection that has gone offline meanwhile.
std::vector<TcpServerClientConnectionPtr> TcpServer::onlineSnapshot() const {
  std::vector<TcpServerClientConnectionPtr> out;
  std::shared_lock lock(onlineMu_);
  out.reserve(onlineConnections.size());
  for (const auto& [handle, conn] : onlineConnections) out.push_back(conn);
  return out;
}

// Makes room for one newcomer by asking the oldest to leave until fewer than max remain. They
// leave later, on their own strands, and are still listed until then. With max 2 and A, B online,
// C's arrival asks A to go; if D arrives before A has left, the snapshot is A, B, C, and A and B
// are asked, leaving C and D.
void TcpServer::innerCheckKickOut() {
  uint32_t max = maxOnline.load();
  if (max == 0 || onlineCount.load() < max) return;
  auto conns = onlineSnapshot();
  // Stable, so connections with equal times stay in the map's order, by ascending handle.
  std::stable_sort(conns.begin(), conns.end(), [](const auto& a, const auto& b) {
    return a->connecttime.load() < b->connecttime.load();
  });
  size_t remaining = conns.size();
  for (const auto& conn : conns) {
    if (remaining < max) break;
    conn->RequestDisconnect("新的连接进入, 请求断开先接入的连接");
    remaining--;
  }
}

int64_t TcpServer::RangeOnlineList(const std::function<bool(const TcpServerClientConnectionPtr& conn)>& visit) const {
  int64_t n = 0;
  for (const auto& conn : onlineSnapshot()) {
    if (!visit(conn)) break;
    n++;
  }
  return n;
}

TcpServerClientConnectionPtr TcpServer::FindConnByHandle(uint32_t handle) const {
  std::shared_lock lock(onlineMu_);
  auto it = onlineConnections.find(handle);
  return it == onlineConnections.end() ? nullptr : it->second;
}

bool TcpServer::RequestDisByHandle(uint32_t handle, std::string_view reason) {
  auto conn = FindConnByHandle(handle);
  if (!conn) return false;
  conn->RequestDisconnect(reason);
  return true;
}

void TcpServer::DisconnectAll() {
  for (const auto& conn : onlineSnapshot()) conn->RequestDisconnect("主动请求断线(DisconnectAll)");
}

// If a send throws, the rest of the round is skipped and the result covers the connections reached
// so far.
int64_t TcpServer::Send2All(std::string_view bytes) {
  int64_t failed = 0;
  utils::CallWithPanicHandler([&] {
    for (const auto& conn : onlineSnapshot()) {
      if (conn->Send(bytes)) failed++;
    }
  });
  return failed;
}

std::string TcpServer::GetSendStatus() const {
  // Finished is read before begun: each send raises begun first, so the difference cannot come out
  // negative. With 9 begun and 7 finished the text is "7/9 r:2".
  int32_t done = sendCnt1.load();
  int32_t begun = sendCnt0.load();
  return corekit::Sprintf("%d/%d r:%d", done, begun, begun - done);
}

bool TcpServer::ConfigKickTimeOut(int64_t secs) {
  if (timeout_sec_kick.exchange(secs) == secs) return false;
  // Checked every half of the timeout: a lower timeout takes a shorter
  // interval at once, a shorter one already set stays.
  const int64_t half = std::max<int64_t>(1, secs / 2);
  if (const int64_t now = checkTimeoutIntervalSecs.load(); secs > 0 && (now == 0 || now > half)) {
    checkTimeoutIntervalDNA.fetch_add(1);
    checkTimeoutIntervalSecs.store(half);
    if (GetActive()) restartKickTask();
  }
  return true;
}

bool TcpServer::ConfigCheckTimeoutInterval(int64_t secs) {
  if (checkTimeoutIntervalSecs.load() == secs) return false;
  // Outdates the running task before a new one captures the generation. For a value below 1
  // restartKickTask adds none, which turns the check off.
  checkTimeoutIntervalDNA.fetch_add(1);
  checkTimeoutIntervalSecs.store(secs);
  if (GetActive()) restartKickTask();
  return true;
}

void TcpServer::restartKickTask() {
  int64_t secs = checkTimeoutIntervalSecs.load();
  if (secs < 1) return;
  checkTimeoutTaskCnt.fetch_add(1);
  int32_t generation = checkTimeoutIntervalDNA.load();
  // Weak, so that the timer does not keep a dropped server alive; the task ends itself when the
  // server is gone.
  std::weak_ptr<TcpServer> weak = weak_from_this();
  utils::AddTaskFxiedInterval(corekit::Sprintf("tcpsvr_%d", dna), secs * corekit::Second, [weak, generation] {
    auto self = weak.lock();
    if (!self) return false;
    if (self->checkTimeoutIntervalDNA.load() != generation) {
      self->checkTimeoutTaskCnt.fetch_sub(1);
      return false;
    }
    int64_t timeout = self->timeout_sec_kick.load();
    if (timeout > 0) self->checkKickOut(timeout);
    return true;
  });
}

void TcpServer::checkKickOut(int64_t secs) {
  for (const auto& conn : onlineSnapshot()) {
    corekit::Time last = conn->GetLastActivityT();
    if (last.IsZero()) {
      conn->RequestDisconnect(corekit::Sprintf("%s 未进行任何数据交互,请求断开连接", conn->GetRemoteAddr()));
      continue;
    }
    // Whole seconds, rounded down: with a limit of 30, a connection idle for 30.9 s counts as 30
    // and stays, and at 31 s it is disconnected.
    int64_t idle = conn->GetTimeOut() / corekit::Second;
    if (idle > secs) {
      conn->RequestDisconnect(
          corekit::Sprintf("%s 超时%d秒，未进行数据交互,请求断开连接", conn->GetRemoteAddr(), idle));
    }
  }
}

}  // namespace hnet
