/*
 * Runs the toolkit's listening loop behind callbacks of its own and keeps the text of the last
 * failure. Open and CheckStart go through wire() first, so the inner events are connected before
 * the loop starts. Accepted sockets then pass straight to HandleConnFunc, and errors pass through
 * failed(), which stores the text StatusString returns.
 */
#include "vek-plugs/sp/ntripcaster/tcp_listener.h"

#include "corekit/format.h"
#include "corekit/time_text.h"

namespace ntripcaster {

TcpListener::TcpListener() : inner(hnet::NewNetListener()) {
  inner->RetryInterval.store(corekit::Second);
  inner->RefusalReply = kReplyBusy;
}

bool TcpListener::Config(std::string_view n, std::string_view a) {
  {
    std::lock_guard lock(mu);
    network = std::string(n);
    addr = std::string(a);
  }
  // Called with mu released, because failed() takes the same mutex, which is not recursive.
  return inner->Config(n, a);
}

void TcpListener::wire() {
  std::call_once(wired, [this] {
    // The inner loop belongs to this object, so a shared pointer in its callbacks would be a cycle
    // that is never freed. weak_from_this yields nothing inside the constructor, hence the wiring
    // at first start.
    std::weak_ptr<TcpListener> weak = weak_from_this();
    inner->HandleConnFunc = [weak](hnet::NetConnPtr conn) {
      auto self = weak.lock();
      if (self && self->HandleConnFunc) self->HandleConnFunc(std::move(conn));
    };
    inner->OnErr = [weak](const corekit::Error& err) {
      if (auto self = weak.lock()) self->failed(err);
    };
    inner->OnListenSucc = [weak](const std::string& n, const std::string&) {
      auto self = weak.lock();
      // Passes on the bound address, which has the real port when port 0 was configured.
      if (self && self->OnListenSucc) self->OnListenSucc(n, self->inner->GetListenAddr());
    };
  });
}

void TcpListener::failed(const corekit::Error& err) {
  std::string n, a;
  {
    std::lock_guard lock(mu);
    n = network;
    a = addr;
  }
  corekit::Error told = err;
  std::string msg;
  if (n.empty() || a.empty()) {
    told = corekit::Errorf("无效的连接参数配置, network:%s, addr:%s", n, a);
    msg = corekit::Sprintf("[%s]%s", corekit::NowString(), told.Error());
  } else {
    msg = corekit::Sprintf("[%s]侦听失败, network:%s, addr:%s, %s", corekit::NowString(), n, a, err.Error());
  }
  {
    std::lock_guard lock(mu);
    errmsg = msg;
  }
  // Runs after the lock is released, so the callback may call StatusString.
  if (OnErr) OnErr(told);
}

void TcpListener::Open() {
  wire();
  inner->Open();
}

void TcpListener::CheckStart() {
  wire();
  inner->CheckStart();
}

corekit::Error TcpListener::Close() {
  if (!inner->Active()) return corekit::NewError("use of closed network connection");
  inner->Close();
  return {};
}

int64_t TcpListener::Status() const { return inner->Status(); }

std::string TcpListener::StatusString() const {
  switch (inner->Status()) {
    case 0:
      return "未启动";
    case 1:
      return corekit::Sprintf("[%s]侦听成功", inner->GetListenAddr());
    default: {
      std::lock_guard lock(mu);
      return errmsg;
    }
  }
}

}  // namespace ntripcaster
