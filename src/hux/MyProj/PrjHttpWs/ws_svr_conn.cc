#include "hux/MyProj/PrjHttpWs/ws_svr_conn.h"

#include <cstdio>

#include "corekit/bytes.h"
#include "corekit/format.h"
#include "hux/MyProj/PrjHttpWs/relay_tree.h"
#include "hux/MyProj/PrjHttpWs/topic_texts.h"
#include "hux/MyProj/PrjHttpWs/ws_http_service.h"
#include "hux/goutils/utils/convert_helpers.h"
#include "hux/goutils/utils/default_workers.h"
#include "hux/goutils/utils/logger.h"
#include "hux/goutils/utils/panic_handler.h"
#include "hux/goutils/utils/time_helpers.h"

namespace PrjHttpWs {

namespace {

corekit::ObjectPtr AsObject(const std::shared_ptr<WsSvrConn>& c) { return c; }

}  // namespace

WsSvrConn::WsSvrConn(std::weak_ptr<WsHttpService> owner, std::shared_ptr<WsStream> conn, httpserver::Request req)
    : remoteAddr(req.RemoteAddr),
      owner(std::move(owner)),
      recvKey_(corekit::Sprintf("%d_WS_RECV", utils::NewObjectDNA64())),
      conn(std::move(conn)),
      req_(std::make_shared<const httpserver::Request>(std::move(req))) {}

std::shared_ptr<const httpserver::Request> WsSvrConn::Request() const {
  std::lock_guard<std::mutex> lk(mu_);
  return req_;
}

std::shared_ptr<WsStream> WsSvrConn::stream() const {
  std::lock_guard<std::mutex> lk(mu_);
  return conn;
}

std::string WsSvrConn::LastWarning() const {
  std::lock_guard<std::mutex> lk(mu_);
  return lastWarning;
}

corekit::Error WsSvrConn::sendText(std::string bytes, SendDone done) {
  auto s = stream();
  if (!s) return ErrNotConnected();
  return s->Send(kTextMessage, std::move(bytes), std::move(done));
}

corekit::Error WsSvrConn::SendV(const std::any& v) {
  if (const auto* text = std::any_cast<std::string>(&v)) return sendText(*text, nullptr);
  if (const auto* tree = std::any_cast<wrapper::SuperValue>(&v)) return sendText(tree->AsJSONBytes(false), nullptr);
  if (const auto* bytes = std::any_cast<corekit::Bytes>(&v)) return sendText(bytes->str(), nullptr);
  return corekit::Errorf("未知的发送数据:%v", v);
}

corekit::Error WsSvrConn::SendKVS(const corekit::Args& args) {
  if (args.empty()) return corekit::NewError("没有需要发送的数据");
  if (args.size() == 1) return SendV(args[0]);
  wrapper::SuperValue obj = wrapper::NewSVObject();
  try {
    obj.SetKeyValues(args);
  } catch (const std::exception& e) {
    return corekit::NewError(e.what());
  }
  return SendV(obj);
}

int64_t WsSvrConn::SubscribleChannel(std::string_view topics) {
  auto svc = owner.lock();
  if (!svc) return 0;
  std::weak_ptr<WsSvrConn> weak = weak_from_this();
  auto deliver = [weak](const std::any& sender, const std::string&, const std::any&, const std::any& data,
                        const std::any&, bool&) {
    auto c = weak.lock();
    return c ? c->onChannelRecv(sender, data) : true;
  };
  int64_t n = 0;
  for (const std::string& topic : SplitTopics(topics)) {
    if (channelCount_.load() >= kMaxChannelsPerConn) break;
    if (channelMap.LoadOrStore(topic, topic).second) continue;
    channelCount_.fetch_add(1);
    utils::AppLogger().Debugf("[订阅]通道:[%s], %s", topic, remoteAddr);
    svc->sc->SubscribeChannel(topic, AsObject(shared_from_this()), deliver);
    n++;
    // onClose may have passed this topic by already.
    if (ended_.load()) svc->sc->UnsubscribeChannel(topic, AsObject(shared_from_this()));
  }
  return n;
}

int64_t WsSvrConn::UnsubscribleChannel(std::string_view topics) {
  auto svc = owner.lock();
  if (!svc) return 0;
  int64_t n = 0;
  for (const std::string& topic : SplitTopics(topics)) {
    if (!channelMap.Contain(topic)) continue;
    utils::AppLogger().Debugf("[取消订阅]通道:[%s], %s", topic, remoteAddr);
    svc->sc->UnsubscribeChannel(topic, AsObject(shared_from_this()));
    if (channelMap.RemoveEx(topic)) {
      channelCount_.fetch_sub(1);
      n++;
    }
  }
  return n;
}

bool WsSvrConn::onChannelRecv(const std::any& sender, const std::any& data) {
  if (!stream()) return true;
  std::string text;
  if (const auto* s = std::any_cast<std::string>(&data)) {
    text = *s;
  } else if (const auto* b = std::any_cast<corekit::Bytes>(&data)) {
    text = b->str();
  } else if (const auto* o = std::any_cast<corekit::ObjectPtr>(&data); o && dynamic_cast<RelayTree*>(o->get())) {
    auto* tree = static_cast<RelayTree*>(o->get());
    const auto* so = std::any_cast<corekit::ObjectPtr>(&sender);
    auto* from = so ? dynamic_cast<WsSvrConn*>(so->get()) : nullptr;
    text = trans_attach_info.load() && from ? tree->TextWithFrom(from->remoteAddr) : tree->Text();
  } else {
    std::fputs(corekit::Sprintf("[WsSvrConn.onChannelRecv]未知的分发数据:%v\r\n", data).c_str(), stderr);
    return false;
  }
  auto svc = owner.lock();
  auto monitor = svc ? svc->monitors_.Send() : nullptr;
  const int64_t size = static_cast<int64_t>(text.size());
  std::weak_ptr<WsSvrConn> weak = weak_from_this();
  auto done = [weak, monitor, size](corekit::Error err) {
    if (!err) {
      if (monitor) monitor->Delta(size);
      return;
    }
    if (auto c = weak.lock()) {
      std::lock_guard<std::mutex> lk(c->mu_);
      c->lastWarning = corekit::Sprintf("[%s]发送数据出现异常:%s", utils::NowString(), err.Error());
    }
  };
  if (auto err = sendText(std::move(text), done)) done(err);
  return true;
}

void WsSvrConn::run() {
  auto self = shared_from_this();
  try {
    auto svc = owner.lock();
    if (!svc || (svc->OnWsConnected && !svc->OnWsConnected(*svc, self))) return onClose();
    readNext();
  } catch (...) {
    utils::PanicHandlerWithDebugString("WsHttpService-onHttpHandle");
    onClose();
  }
}

void WsSvrConn::readNext() {
  auto s = stream();
  if (!s) return;
  s->AsyncReceive([self = shared_from_this()](int type, std::string payload, corekit::Error err) {
    // Parsing and queueing the relays never block: without hooks the
    // frame is handled on the I/O thread, sparing a worker hop per frame.
    auto svc = self->owner.lock();
    if (svc && !svc->OnTransTopic && !svc->OnTransTopicEx) return self->received(type, std::move(payload), err);
    auto posted = utils::DefaultWorkers()->PostTaskFunc(
        self->recvKey_, [self, type, payload = std::move(payload), err = std::move(err)]() mutable {
          self->received(type, std::move(payload), err);
        });
    // Only a stopped executor refuses: one read is handed over at a time.
    if (posted) self->onClose();
  });
}

void WsSvrConn::received(int payloadType, std::string payload, const corekit::Error& err) {
  try {
    auto svc = owner.lock();
    if (!svc) return onClose();
    if (err) {
      utils::AppLogger().DebugTypef(svc->LogTypeStr, "接收消息出现异常:%s", err.Error());
      return onClose();
    }
    if (auto m = svc->monitors_.Recv()) m->Delta(static_cast<int64_t>(payload.size()));
    try {
      svc->onRecv(shared_from_this(), payloadType, payload);
    } catch (...) {
      utils::PanicHandlerWithDebugString("");
    }
    readNext();
  } catch (...) {
    utils::PanicHandlerWithDebugString("WsHttpService-onHttpHandle");
    onClose();
  }
}

void WsSvrConn::closeStream() {
  if (auto s = stream()) s->Close();
}

void WsSvrConn::onClose() {
  if (ended_.exchange(true)) return;
  auto svc = owner.lock();
  if (svc) {
    corekit::ObjectPtr self = shared_from_this();
    channelMap.Range([&](const std::any& topic, const std::any&) {
      svc->sc->UnsubscribeChannel(std::any_cast<std::string>(topic), self);
      return true;
    });
  }
  utils::AppLogger().Debugf("[断线][%s]", remoteAddr);
  std::shared_ptr<WsStream> s;
  {
    std::lock_guard<std::mutex> lk(mu_);
    s.swap(conn);
    req_.reset();
  }
  if (s) s->Close();
  if (svc) svc->connEnded(this);
}

}  // namespace PrjHttpWs
