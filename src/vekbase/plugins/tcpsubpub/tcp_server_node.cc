#include "vekbase/plugins/tcpsubpub/tcp_server_node.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <shared_mutex>
#include <string_view>
#include <utility>

#include "corekit/args.h"
#include "corekit/catch_panic.h"
#include "corekit/format.h"
#include "corekit/immortal.h"
#include "corekit/quewriter/queue_writer.h"
#include "corekit/time_text.h"
#include "platform/httpserver/heap_trim.h"
#include "vekbase/core/vnet/dial.h"

namespace tcpsubpub {

// One served connection: its socket, close state and queued writer.
struct TcpServerNode::serverConn : quewriter::Writer {
  serverConn(std::string id, int fd) : id(std::move(id)), fd(fd) {}

  // On the writer's thread; a shut-down socket ends a blocked send.
  std::pair<int64_t, corekit::Error> Write(std::string_view data) override {
    size_t done = 0;
    while (done < data.size()) {
      ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return {static_cast<int64_t>(done), corekit::Errorf("write tcp: %s", vnet::ErrnoText(errno))};
      done += static_cast<size_t>(n);
    }
    return {static_cast<int64_t>(done), {}};
  }
  void shutdown() { ::shutdown(fd, SHUT_RDWR); }

  // The first reason wins; the read in progress then fails.
  void closeWith(const std::string& why) {
    int32_t expected = 0;
    if (closed.compare_exchange_strong(expected, 1)) {
      std::lock_guard g(reasonMu);
      reason = why;
    }
    shutdown();
  }
  void setReason(const std::string& why) {
    std::lock_guard g(reasonMu);
    reason = why;
  }
  std::string getReason() {
    std::lock_guard g(reasonMu);
    return reason;
  }

  const std::string id;
  const int fd;
  std::atomic<int32_t> closed{0};
  std::mutex reasonMu;
  std::string reason;  // guarded by reasonMu
  std::shared_mutex wlk;
  std::shared_ptr<quewriter::QueueWriter> writer;  // guarded by wlk
};

namespace {

const std::string& closeRequested() {
  static const std::string& text = corekit::Immortal<std::string>("请求关闭");
  return text;
}

std::string_view bytesArg(const std::any& v, bool& ok) {
  ok = true;
  if (const auto* b = std::any_cast<corekit::Bytes>(&v)) return b->view();
  if (const auto* s = std::any_cast<std::string>(&v)) return *s;
  ok = false;
  return {};
}

}  // namespace

TcpServerNode::TcpServerNode(std::string network, std::string addr)
    : network(std::move(network)), addr(std::move(addr)), ex(subpub::NewSubchannel()) {}

TcpServerNode::~TcpServerNode() { Close(); }

vnet::NetListenerPtr TcpServerNode::Listener() {
  std::lock_guard g(mu_);
  return serv;
}

void TcpServerNode::checkStart() {
  int32_t expected = 0;
  if (!startedflag.compare_exchange_strong(expected, 1)) return;
  auto l = vnet::NewNetListener();
  l->Config(network, addr);
  l->RetryInterval.store(ListenRetry.load());
  // The listener's loop may outlive the node by a callback.
  std::weak_ptr<TcpServerNode> weak = weak_from_this();
  l->OnErr = [weak](const corekit::Error& err) {
    if (auto self = weak.lock()) self->ex->Pub("evt", 0, corekit::MakeArgs(int64_t{21}, err));
  };
  l->OnListenSucc = [weak](const std::string& n, const std::string& a) {
    if (auto self = weak.lock()) {
      self->ex->Pub("evt", 0, corekit::MakeArgs(int64_t{20}, corekit::Sprintf("%s:%s启动成功", n, a)));
    }
  };
  l->HandleConnFunc = [weak](hnet::NetConnPtr conn) {
    if (auto self = weak.lock()) self->spawn(std::move(conn));
  };
  {
    std::lock_guard g(mu_);
    serv = l;
  }
  l->CheckStart();
}

void TcpServerNode::spawn(hnet::NetConnPtr conn) {
  joinFinished();
  std::lock_guard g(mu_);
  if (closing_.load()) return;  // conn closes with its handle
  std::string remote = conn->RemoteAddr();
  int fd = conn->Release();
  threads_.emplace_back([this, fd, remote] {
    corekit::DeferCatchPanic([&] { handleConn(fd, remote); });
    std::lock_guard g2(mu_);
    finished_.push_back(std::this_thread::get_id());
  });
}

void TcpServerNode::joinFinished() {
  std::list<std::thread> done;
  {
    std::lock_guard g(mu_);
    for (auto id : finished_) {
      auto it = std::find_if(threads_.begin(), threads_.end(), [&](const std::thread& t) { return t.get_id() == id; });
      if (it != threads_.end()) done.splice(done.end(), threads_, it);
    }
    finished_.clear();
  }
  for (auto& t : done) t.join();
}

void TcpServerNode::handleConn(int fd, const std::string& remote) {
  std::string id = corekit::Sprintf("%d-%s", sessionSN.fetch_add(1) + 1, corekit::NowIDString());
  auto c = std::make_shared<serverConn>(id, fd);
  auto release = [&] {
    c->shutdown();
    ::close(fd);
  };
  int64_t limit = maxonline.load();
  if (connectcnt.fetch_add(1) + 1 > limit && limit > 0) {
    // Given back before the peer sees its close, as at a close below.
    connectcnt.fetch_sub(1);
    release();
    return;
  }

  serverConn* raw = c.get();
  ex->Sub(id, "send", [this, raw](const std::string&, const std::string&, const corekit::Args& args) {
    if (raw->closed.load() != 0 || args.empty()) return false;
    bool ok = false;
    std::string_view data = bytesArg(args[0], ok);
    if (!ok) return false;
    std::shared_ptr<quewriter::QueueWriter> w;
    {
      std::shared_lock g(raw->wlk);
      w = raw->writer;
    }
    if (!w) {
      std::unique_lock g(raw->wlk);
      if (!raw->writer) {
        // The writer refers to the connection only by pointer: the handler
        // closes and waits for it before the connection goes.
        auto sink = std::shared_ptr<quewriter::Writer>(std::shared_ptr<void>(), raw);
        auto qw = quewriter::NewQueueWriter(sink, 2048);
        qw->OnAfterWrite = [this, raw](std::string_view chunk, int64_t, const corekit::Error& err) {
          if (err) {
            raw->closeWith(corekit::Sprintf("发送数据异常:%s", err.Error()));
            return;
          }
          ex->Pub("evt", 0, corekit::MakeArgs(int64_t{32}, raw->id, corekit::Bytes(chunk)));
        };
        raw->writer = qw;
      }
      w = raw->writer;
    }
    w->Write(data);
    return true;
  });
  ex->Sub(id, "notify-closed", [raw](const std::string&, const std::string&, const corekit::Args& args) {
    if (!args.empty()) {
      const auto* text = std::any_cast<std::string>(&args[0]);
      raw->setReason(text ? *text : std::string());
    }
    std::string why = raw->getReason();
    raw->closeWith(why.empty() ? "请求关闭(notify-closed)" : why);
    return true;
  });
  // Announced once it takes writes: a creator answering 31 with a block
  // reaches the new connection.
  ex->Pub("evt", 0, corekit::MakeArgs(int64_t{31}, id, remote));
  // A Close that published before this subscription still ends it.
  if (closing_.load()) raw->closeWith(closeRequested());

  corekit::Error readErr;
  for (;;) {
    std::string buf(4096, '\0');
    ssize_t n = ::recv(fd, buf.data(), buf.size(), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      readErr = n == 0 ? corekit::NewError("EOF") : corekit::Errorf("read tcp %s: %s", remote, vnet::ErrnoText(errno));
      break;
    }
    buf.resize(static_cast<size_t>(n));
    ex->Pub("evt", 0, corekit::MakeArgs(int64_t{33}, id, corekit::Bytes(std::move(buf))));
  }
  int32_t expected = 0;
  if (c->closed.compare_exchange_strong(expected, 1)) c->setReason(readErr.Error());
  // The place is free before the close is told: a peer that connects on
  // the notice is not refused as over the limit.
  connectcnt.fetch_sub(1);
  ex->Pub("evt", 0, corekit::MakeArgs(int64_t{34}, id, c->getReason()));

  // Unsubscribing first waits for a "send" in progress, so no writer is
  // made after this one is closed.
  ex->Unsub(id, "send");
  ex->Unsub(id, "notify-closed");
  c->shutdown();  // a write blocked on the peer ends before the writer is waited for
  {
    std::unique_lock g(c->wlk);
    if (c->writer) {
      c->writer->Close();
      c->writer->Wait();
      // A peer that stopped reading can leave megabytes queued: have them
      // handed back to the system.
      httpserver::NoteFreed(static_cast<size_t>(c->writer->DroppedBytes()));
      c->writer.reset();
    }
  }
  release();
}

int64_t TcpServerNode::PubBuf(int64_t max, const corekit::Bytes& buf) {
  return ex->Pub("send", max, corekit::MakeArgs(buf));
}

corekit::Error TcpServerNode::Close() {
  closing_.store(true);
  if (auto l = Listener()) l->Close();
  ex->Pub("notify-closed", 0, corekit::MakeArgs(closeRequested()));
  std::list<std::thread> all;
  {
    std::lock_guard g(mu_);
    all.swap(threads_);
    finished_.clear();
  }
  for (auto& t : all) t.join();
  return {};
}

}  // namespace tcpsubpub
