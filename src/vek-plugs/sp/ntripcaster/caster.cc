/*
 * Runs the engine's life cycle: a listener hands over sockets, each becomes a numbered Client on a
 * list, and removeClient takes it off again at its end. Two locks split the state. grMu guards the
 * running flag and grWg, the count of work not yet ended; lk guards the listener, the bound
 * address and the client list. A connection is counted before it is adopted and uncounted as the
 * last step of its removal, so the count reaches zero only after Close and once the adopted
 * connections have been reported as closed.
 */
#include "vek-plugs/sp/ntripcaster/caster.h"

#include <tuple>
#include <utility>

#include "corekit/format.h"
#include "vek-plugs/sp/ntripcaster/tcp_listener.h"

namespace ntripcaster {

NtripCaster::NtripCaster(ServerOptions o) : opts(std::move(o)) {}

NtripCaster::~NtripCaster() = default;

corekit::Error NtripCaster::Start() {
  {
    std::lock_guard lock(grMu);
    if (grRunning) return corekit::NewError("Server already started");
    grRunning = true;
    grWg++;  // the listener, until Close
  }
  auto l = std::make_shared<TcpListener>();
  // The engine owns the listener through ls, so a strong pointer in these callbacks would form a
  // cycle and neither would be freed.
  std::weak_ptr<NtripCaster> weak = weak_from_this();
  l->OnListenSucc = [weak](const std::string& network, const std::string& a) {
    auto self = weak.lock();
    if (!self) return;
    {
      std::unique_lock lock(self->lk);
      self->addr = a;
    }
    self->logger->LogS(kLogTraffic, "listen succ", {{"network", network}, {"addr", a}});
  };
  l->OnErr = [weak](const corekit::Error&) {
    auto self = weak.lock();
    if (self && self->OnListenFail) self->OnListenFail(self->ListenFailure());
  };
  // On the listen loop: only takes the socket over.
  l->HandleConnFunc = [weak](hnet::NetConnPtr conn) {
    if (auto self = weak.lock()) self->onAcceptConn(std::move(conn));
  };
  l->Config("tcp4", opts.Addr);
  {
    // Stored before CheckStart, because ListenFailure finds the text of a first failure through
    // ls.
    std::unique_lock lock(lk);
    ls = l;
  }
  l->CheckStart();
  return {};
}

corekit::Error NtripCaster::Close() {
  std::shared_ptr<TcpListener> l;
  {
    // Taken out under lk but closed without it, since the listen callbacks take lk themselves.
    std::unique_lock lock(lk);
    l = std::move(ls);
  }
  if (l) l->Close();
  {
    std::lock_guard lock(grMu);
    if (!grRunning) return corekit::NewError("Server is closed");
    grRunning = false;
  }
  // Gives back the listener's own count: with two connections open grWg goes from 3 to 2, and the
  // last removeClient brings it to 0.
  taskEnded();
  return {};
}

void NtripCaster::WaitShutdown() {
  std::unique_lock lock(grMu);
  if (!grRunning) return;
  grDone.wait(lock, [&] { return grWg == 0; });
}

void NtripCaster::taskEnded() {
  std::lock_guard lock(grMu);
  if (--grWg == 0) grDone.notify_all();
}

void NtripCaster::onAcceptConn(hnet::NetConnPtr conn) {
  {
    // A socket accepted while the engine stops is closed with its handle.
    std::lock_guard lock(grMu);
    if (!grRunning) return;
    // Counted under the same lock as the check, so Close cannot slip in between and let the count
    // reach zero with this socket under way.
    grWg++;
  }
  uint64_t cid;
  {
    std::unique_lock lock(lk);
    cid = ++gcid;
  }
  ClientPtr c = Client::Adopt(cid, shared_from_this(), conn->Release());
  if (!c) {
    taskEnded();
    return;
  }
  clientAliveN.fetch_add(1);
  {
    std::unique_lock lock(lk);
    // Listed before Start, so that a connection that ends at once is still found and erased by
    // removeClient.
    clients.emplace(cid, c);
  }
  logger->LogS(kLogTrace, "client connection created", {{"cid", std::to_string(cid)}, {"from", c->RemoteAddr()}});
  c->Start();
}

void NtripCaster::removeClient(const ClientPtr& c) {
  {
    std::unique_lock lock(lk);
    clients.erase(c->GetCID());
  }
  if (OnNtripClose) OnNtripClose(c);
  // The tag may hold an object that points back to the connection, as the node's session does.
  // Clearing it breaks that cycle, and it must follow the close hook, which reads the tag.
  c->SetTag({});
  LogPairs kv{{"cid", std::to_string(c->GetCID())}, {"from", c->RemoteAddr()}};
  // A connection that ended before its head was parsed has none; its line then goes without kind,
  // mount point and user.
  if (HeadPtr head = c->Head()) {
    const bool source = c->GetKind() == kKindSource;
    kv.emplace_back("kind", source ? "source" : head->Mp.empty() ? "table" : "rover");
    if (!head->Mp.empty()) kv.emplace_back("mp", head->Mp);
    if (!source && !head->Mp.empty()) kv.emplace_back("user", std::get<0>(head->ExtractBasicAuth()));
  }
  kv.emplace_back("reason", c->GetCloseReason());
  kv.emplace_back("in", std::to_string(c->InBytes()));
  kv.emplace_back("out", std::to_string(c->OutBytes()));
  kv.emplace_back("dur", corekit::Sprintf("%.3fs", static_cast<double>(c->Age()) / corekit::Second));
  logger->LogS(kLogTraffic, "client connection closed", kv);
  taskEnded();
}

void NtripCaster::LogLogin(const Client& c, const NtripRequestHead& head, std::string_view why) const {
  const bool source = c.GetKind() == kKindSource;
  std::string msg = source ? "source " : "rover ";
  msg += why.empty() ? "connected" : "refused";
  LogPairs kv{{"cid", std::to_string(c.GetCID())}, {"mp", head.Mp}};
  if (!source) kv.emplace_back("user", std::get<0>(head.ExtractBasicAuth()));
  kv.emplace_back("peer", c.RemoteAddr());
  if (!why.empty()) kv.emplace_back("reason", std::string(why));
  logger->LogS(kLogTraffic, msg, kv);
}

std::string NtripCaster::ListenAddr() const {
  std::shared_lock lock(lk);
  return addr;
}

int64_t NtripCaster::GetOnline() const {
  std::shared_lock lock(lk);
  return static_cast<int64_t>(clients.size());
}

std::string NtripCaster::StatusString() const {
  std::shared_lock lock(lk);
  if (!ls) return "尚未启动";
  return corekit::Sprintf("%s, n:%d, aliveN:%d", ls->StatusString(), clients.size(), clientAliveN.load());
}

std::string NtripCaster::ListenFailure() const {
  std::shared_lock lock(lk);
  if (!ls || ls->Status() != -1) return "";
  return ls->StatusString();
}

}  // namespace ntripcaster
