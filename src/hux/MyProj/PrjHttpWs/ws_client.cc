/*
 * Runs one WebSocket connection from a blocking loop: Start dials through checkConnect, hands each
 * frame to OnRecv and, after a read error, closes the connection and pauses before dialling again.
 * Other threads steer the loop through atomic flags and by closing the connection, which ends the
 * blocked read with an error; only the loop's own thread sets or clears conn. mu_ guards conn and
 * the strings, and callers work on a shared_ptr copy, so no network call runs under the lock. Data
 * frames and pings are posted under the same worker key.
 */
#include "hux/MyProj/PrjHttpWs/ws_client.h"

#include <chrono>
#include <thread>

#include "corekit/format.h"
#include "hux/MyProj/PrjHttpWs/ws_dial.h"
#include "hux/goutils/utils/default_workers.h"
#include "hux/goutils/utils/logger.h"
#include "hux/goutils/utils/time_helpers.h"
#include "hux/goutils/utils/time_wheel_default.h"

namespace PrjHttpWs {

std::string OriginOfURL(std::string_view url) {
  std::string scheme = "http://";
  if (url.starts_with("ws://")) {
    url.remove_prefix(5);
  } else if (url.starts_with("wss://")) {
    url.remove_prefix(6);
    scheme = "https://";
  }
  return scheme + std::string(url.substr(0, url.find('/')));
}

WsClient::WsClient(uint64_t objDNA, std::string url, std::string origin)
    : objDNA(objDNA),
      sendKey_(corekit::Sprintf("%d_WS_SEND", objDNA)),
      ws_req_url(std::move(url)),
      origin_url(std::move(origin)) {}

std::shared_ptr<WsConnEx> WsClient::current() const {
  std::lock_guard<std::mutex> lk(mu_);
  return conn;
}

std::string WsClient::RemoteAddr() const {
  std::lock_guard<std::mutex> lk(mu_);
  return connected_remote_addr;
}

std::string WsClient::GetWsReqUrl() const {
  std::lock_guard<std::mutex> lk(mu_);
  return ws_req_url;
}

std::string WsClient::GetOriginUrl() const {
  std::lock_guard<std::mutex> lk(mu_);
  return origin_url;
}

std::string WsClient::Dismsg() const {
  std::lock_guard<std::mutex> lk(mu_);
  return dismsg;
}

void WsClient::Start() {
  int32_t idle = 0;
  if (!startflag.compare_exchange_strong(idle, 1)) {
    utils::AppLogger().WarnTypef(LogType, "%s已经启动,不要重复开启", GetWsReqUrl());
    return;
  }
  // Cleared here so that the client can run again after an earlier Stop.
  terminated.store(0);
  // The close handling and the flag also on the way out of a failure.
  struct LoopEnd {
    WsClient* c;
    ~LoopEnd() {
      // OnDis may throw, and an exception that leaves a destructor ends the process.
      try {
        c->closeHandling();
      } catch (...) {
      }
      // Cleared last, because WaitFor takes 0 as the end of the loop: by then OnDis has run and
      // the connection is closed.
      c->startflag.store(0);
    }
  } end{this};
  hnet::RedialPolicy redial(LogType, Owner.empty() ? "WsClient" : Owner, hnet::RedialOptions{.First = RetryInterval});
  while (terminated.load() != 1) {
    const corekit::Duration wait = checkConnect(redial);
    auto c = current();
    if (!c) {
      pause(wait);
      continue;
    }
    auto [type, payload, err] = c->ReceiveMessage();
    if (!err) {
      if (auto m = monitors_.Recv()) m->Delta(static_cast<int64_t>(payload.size()));
      if (OnRecv) OnRecv(*this, type, payload);
      continue;
    }
    // If Stop or ConfigWsReqUrl caused the read error, their reason is already stored and this one
    // is dropped. It must come before Dismsg is read for the log below.
    RequestDisconnect(corekit::Sprintf("接收出现异常:%s", err.Error()));
    closeHandling();
    // A server that accepts and drops must not make a hot loop of dials.
    if (terminated.load() == 1) break;
    pause(redial.Failed("lost", corekit::Sprintf("连接%s断开:%s", GetWsReqUrl(), Dismsg())));
  }
}

void WsClient::pause(corekit::Duration d) {
  std::unique_lock<std::mutex> lk(mu_);
  // The condition is tested before the first wait too, so a Stop that came earlier ends the pause
  // at once.
  wake_.wait_for(lk, std::chrono::nanoseconds(d), [this] { return terminated.load() == 1; });
}

corekit::Duration WsClient::checkConnect(hnet::RedialPolicy& redial) {
  if (current()) return 0;
  std::string url, origin;
  {
    // Both are copied under one lock because ConfigWsReqUrl changes them under one lock; a dial
    // never mixes a new URL with an old origin.
    std::lock_guard<std::mutex> lk(mu_);
    url = ws_req_url;
    origin = origin_url;
  }
  auto forgetRemote = [this] {
    std::lock_guard<std::mutex> lk(mu_);
    connected_remote_addr.clear();
  };
  if (url.empty()) {
    corekit::Error err = corekit::NewError("缺少连接参数requrl");
    forgetRemote();
    if (OnConnectErr) {
      OnConnectErr(*this, err);
    } else {
      utils::AppLogger().DebugTypef(LogType, "缺少连接参数requrl");
    }
    // A missing URL is not reported to redial, so it does not lengthen the pauses of later failed
    // dials.
    return RetryInterval;
  }
  auto [stream, err] = DialWs(url, origin, [this] { return terminated.load() == 1; });
  if (err) {
    if (terminated.load() == 1) return 0;  // Stop cut the dial short
    forgetRemote();
    if (OnConnectErr) OnConnectErr(*this, err);
    return redial.Failed("dial", corekit::Sprintf("连接服务器(%s)异常:%s", url, err.Error()));
  }
  {
    std::lock_guard<std::mutex> lk(mu_);
    conn = std::make_shared<WsConnEx>(std::move(stream));
    connected_remote_addr = url;
  }
  if (OnConnect) OnConnect(*this);
  conn_n.fetch_add(1);
  closeflag.store(0);
  // Set only after OnConnect has returned; closeHandling calls OnDis only when this is 1, so OnDis
  // follows a completed OnConnect.
  connected.store(1);
  redial.Connected();
  // A Stop that found no connection yet.
  if (terminated.load() == 1) RequestDisconnect("停止服务");
  return 0;
}

// OnDis runs while current() still returns the connection. A second call, such as the one from
// LoopEnd, finds conn empty and does nothing.
void WsClient::closeHandling() {
  auto c = current();
  if (!c) return;
  if (connected.load() == 1 && OnDis) OnDis(*this);
  connected.store(0);
  c->Close();
  std::lock_guard<std::mutex> lk(mu_);
  if (conn == c) conn.reset();
}

void WsClient::Stop() {
  // Set before the connection is looked up: either endConnection finds the connection, or
  // checkConnect sees the flag after storing a new one.
  terminated.store(1);
  pingktaskflag.store(0);
  {
    // The flag changes outside the lock, so taking it here keeps the wake-up from falling between
    // the test and the wait in pause, where it would be lost.
    std::lock_guard<std::mutex> lk(mu_);
    wake_.notify_all();
  }
  endConnection("停止服务", true);
}

// Also true at once when the loop was never started.
bool WsClient::WaitFor(corekit::Duration d) const {
  auto until = std::chrono::steady_clock::now() + std::chrono::nanoseconds(d);
  while (startflag.load() != 0) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return true;
}

void WsClient::RequestDisconnect(const std::string& reason) { endConnection(reason, false); }

void WsClient::endConnection(const std::string& reason, bool goingAway) {
  auto c = current();
  if (!c) return;
  int32_t open = 0;
  // Only the first caller per connection swaps 0 to 1 and writes dismsg; checkConnect sets it back
  // to 0 for the next connection.
  if (closeflag.compare_exchange_strong(open, 1)) {
    std::lock_guard<std::mutex> lk(mu_);
    dismsg = corekit::Sprintf("[%s]%s", utils::NowString(), reason);
  }
  if (goingAway) {
    c->GoAway();
  } else {
    c->Close();
  }
}

// Success means only that there was a connection to queue for; a write error arrives later through
// OnSendErr. The task holds this connection, so a frame queued before a reconnect is not sent on
// the new one.
corekit::Error WsClient::SendMsg(int payloadType, std::string bytes) {
  auto c = current();
  if (!c) return corekit::NewError("尚未建立连接...");
  auto self = shared_from_this();
  // A refused post goes unreported, as a write that never happened.
  utils::DefaultWorkers()->PostTaskFunc(sendKey_, [self, c, payloadType, bytes = std::move(bytes)] {
    // Passes a copy, since the callbacks below still need the bytes.
    corekit::Error err = c->SendWsMessage(payloadType, bytes);
    if (err) {
      if (self->OnSendErr) self->OnSendErr(*self, payloadType, bytes, err);
      // A late failure on an old connection must not drop its successor.
      if (self->current() == c) self->RequestDisconnect(corekit::Sprintf("发送数据出现异常:%s", err.Error()));
    }
    if (auto m = self->monitors_.Send()) m->Delta(static_cast<int64_t>(bytes.size()));
    if (self->OnSent) self->OnSent(*self, payloadType, bytes);
  });
  return corekit::Error();
}

bool WsClient::ConfigWsReqUrl(const std::string& url, const std::string& origin) {
  bool changed = false;
  {
    std::lock_guard<std::mutex> lk(mu_);
    if (url != ws_req_url) {
      ws_req_url = url;
      changed = true;
    }
    std::string o = origin.empty() ? OriginOfURL(ws_req_url) : origin;
    if (o != origin_url) {
      origin_url = std::move(o);
      changed = true;
    }
  }
  // Called after the lock is released, because endConnection takes mu_ itself and the mutex is not
  // recursive.
  if (changed) RequestDisconnect("连接参数改变");
  return changed;
}

void WsClient::CheckStartPingTask() {
  int32_t off = 0;
  if (!pingktaskflag.compare_exchange_strong(off, 1)) return;
  // The timer tasks hold the client weakly, so they do not keep it alive; they answer false once
  // it is gone or Stop has cleared the flag.
  std::weak_ptr<WsClient> weak = weak_from_this();
  utils::AddTaskFxiedInterval(corekit::Sprintf("%d_WS_PING", objDNA), PingInterval, [weak] {
    auto self = weak.lock();
    if (!self || self->pingktaskflag.load() == 0) return false;
    if (self->IsConnected() && self->current()) {
      // Posted under the key of the data frames, because WsConnEx refuses a write that overlaps
      // another. The connection is looked up again in the worker, as it may have changed by then.
      utils::DefaultWorkers()->PostTaskFunc(self->sendKey_, [self] {
        if (auto c = self->current()) c->SendPingMessage();
      });
    }
    return true;
  });
  // The period equals the limit, so silence is noticed after one to two periods: with 30 s, a
  // server silent since second 1 passes the check at 30 (29 s) and is dropped at 60.
  utils::AddTaskFxiedInterval(corekit::Sprintf("%d_WS_PONG", objDNA), RecvTimeout, [weak] {
    auto self = weak.lock();
    if (!self || self->pingktaskflag.load() == 0) return false;
    auto c = self->current();
    if (c && self->IsConnected() && c->CheckTimeOut(self->RecvTimeout)) self->RequestDisconnect("PONG超时断线");
    return true;
  });
}

}  // namespace PrjHttpWs
