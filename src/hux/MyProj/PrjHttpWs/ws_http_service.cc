#include "hux/MyProj/PrjHttpWs/ws_http_service.h"

#include <vector>

#include "corekit/format.h"
#include "hux/MyProj/PrjHttpWs/relay_tree.h"
#include "hux/MyProj/PrjHttpWs/topic_texts.h"
#include "hux/MyProj/PrjHttpWs/ws_upgrade.h"
#include "hux/goutils/utils/default_workers.h"
#include "hux/goutils/utils/logger.h"
#include "hux/goutils/utils/panic_handler.h"

namespace PrjHttpWs {

namespace {

// The start of a payload for a log line.
std::string Preview(const std::string& payload) {
  return payload.size() > 127 ? payload.substr(0, 127) + "..." : payload;
}

// What the centre carries: value trees wrapped for parallel deliveries.
std::any ForRelay(std::any v) {
  if (auto* tree = std::any_cast<wrapper::SuperValue>(&v)) {
    return corekit::ObjectPtr(std::make_shared<RelayTree>(*tree));
  }
  return v;
}

}  // namespace

WsHttpService::WsHttpService(HandleFunc handefun, UnhandleFunc unhandlefun)
    : handefun(std::move(handefun)),
      unhandlefun(std::move(unhandlefun)),
      sc(utils::NewSubscribeCenterASync()),
      cmdKey_(std::make_shared<corekit::Object>()) {}

WsHttpServicePtr NewWsHttpServiceHandleEx(WsHttpService::HandleFunc handefun,
                                          WsHttpService::UnhandleFunc unhandlefun) {
  auto s = std::make_shared<WsHttpService>(std::move(handefun), std::move(unhandlefun));
  std::weak_ptr<WsHttpService> weak = s;
  s->handler_ = httpserver::HandlerOf([weak](httpserver::ResponseWriter& w, httpserver::Request& r) {
    auto svc = weak.lock();
    if (!svc) return httpserver::NotFound(w, r);
    svc->onHttpHandle(w, r);
  });
  s->sc->SubscribeChannel("/cmd", s->cmdKey_,
                          [weak](const std::any& sender, const std::string&, const std::any&, const std::any& data,
                                 const std::any&, bool&) {
                            if (auto svc = weak.lock()) svc->onCmd(sender, data);
                            return true;
                          });
  return s;
}

WsHttpService::~WsHttpService() {
  std::vector<std::weak_ptr<WsSvrConn>> open;
  {
    std::lock_guard<std::mutex> lk(mu_);
    for (auto& [_, c] : conns_) open.push_back(c);
  }
  for (auto& w : open) {
    if (auto c = w.lock()) c->closeStream();
  }
}

bool WsHttpService::ConfigServiceUrl(const std::string& path) {
  std::string old;
  {
    std::lock_guard<std::mutex> lk(mu_);
    if (path == ws_req_url) return false;
    old = std::move(ws_req_url);
    ws_req_url = path;
  }
  if (unhandlefun) unhandlefun(old);
  if (path.empty() || !handefun) return true;
  handefun(path, handler_);
  return true;
}

void WsHttpService::Close() {
  std::string path = ServiceURL();
  if (unhandlefun && !path.empty()) unhandlefun(path);
  std::vector<std::shared_ptr<WsStream>> open;
  {
    std::lock_guard<std::mutex> lk(mu_);
    closed_ = true;
    for (auto& [_, w] : conns_) {
      auto c = w.lock();
      if (auto s = c ? c->stream() : nullptr) open.push_back(std::move(s));
    }
  }
  GoAwayAll(open);
}

std::string WsHttpService::ServiceURL() const {
  std::lock_guard<std::mutex> lk(mu_);
  return ws_req_url;
}

std::string WsHttpService::ExStatus() const { return sc->StatusString(); }

void WsHttpService::DispatchMessage(const std::string& topic, const std::any& message) {
  std::string text;
  if (const auto* msg = std::any_cast<std::string>(&message)) {
    text = TopicMsgText(topic, *msg);
  } else if (const auto* tree = std::any_cast<wrapper::SuperValue>(&message)) {
    wrapper::SuperValue v = *tree;
    v.SetKeyValue("__topic", topic);
    text = v.String();
  } else {
    wrapper::SuperValue v = wrapper::NewSVObject();
    v.SetKeyValues(corekit::Args{std::string("__topic"), topic, std::string("__msg"), message});
    text = v.String();
  }
  sc->DispatchData(topic, std::any(), text, std::any());
}

void WsHttpService::onHttpHandle(httpserver::ResponseWriter& w, httpserver::Request& r) {
  std::weak_ptr<WsHttpService> weak = weak_from_this();
  ServeUpgrade(w, r, [weak, req = r](std::shared_ptr<WsStream> stream, corekit::Error err) {
    if (err) return;  // the peer has had the handshake's answer
    auto svc = weak.lock();
    if (!svc) return stream->Close();
    svc->serveConn(std::move(stream), req);
  });
}

void WsHttpService::serveConn(std::shared_ptr<WsStream> stream, httpserver::Request req) {
  auto c = std::make_shared<WsSvrConn>(weak_from_this(), stream, std::move(req));
  {
    std::lock_guard<std::mutex> lk(mu_);
    // A handshake that ended while the service closed.
    if (closed_) return stream->GoAway(nullptr);
    conns_[c.get()] = c;
  }
  online.fetch_add(1);
  if (utils::DefaultWorkers()->PostTaskFunc(c->recvKey_, [c] { c->run(); })) c->onClose();
}

void WsHttpService::connEnded(WsSvrConn* c) {
  online.fetch_sub(1);
  std::lock_guard<std::mutex> lk(mu_);
  conns_.erase(c);
}

void WsHttpService::onRecv(const WsSvrConnPtr& c, int payloadType, const std::string& payload) {
  if (payloadType != kTextMessage) return;
  auto [v, err] = wrapper::NewSVFromBufCache(payload, false);
  if (err) {
    utils::AppLogger().WarnTypef(LogTypeStr, "非法的数据:%s, from:%s, err:%s", Preview(payload), c->remoteAddr,
                                 err.Error());
    return;
  }
  std::string topic = v.StringByName("__topic", "");
  if (topic.empty()) topic = "unkown";
  if (topic == "__ECHO") {
    c->SendV(v);
    return;
  }
  if (TransAttachInfoFlag) v.ForceByPath("__clients").SetKeyValue("from-addr", c->remoteAddr);
  if (OnTransTopicEx) return OnTransTopicEx(*this, c, topic, v);
  std::any data = ForRelay(v);
  if (OnTransTopic) {
    std::any replaced = OnTransTopic(*this, c, topic, v);
    if (replaced.has_value()) data = ForRelay(std::move(replaced));
  }
  sc->DispatchData(topic, corekit::ObjectPtr(c), data, std::any());
}

void WsHttpService::onCmd(const std::any& sender, const std::any& data) {
  try {
    const auto* so = std::any_cast<corekit::ObjectPtr>(&sender);
    auto c = so ? std::dynamic_pointer_cast<WsSvrConn>(*so) : nullptr;
    if (!c) {
      utils::AppLogger().WarnTypef(LogTypeStr, "命令没有Sender");
      return;
    }
    const auto* o = std::any_cast<corekit::ObjectPtr>(&data);
    auto tree = o ? std::dynamic_pointer_cast<RelayTree>(*o) : nullptr;
    if (!tree) return;
    std::string cmd, channels;
    bool hasAttach = false;
    int64_t attach = 0;
    tree->With([&](wrapper::SuperValue& v) {
      cmd = v.StringByName("cmd", "");
      // Only a text lists topics; other kinds name none.
      if (v.ValueByName("channels").IsString()) channels = v.StringByName("channels", "");
      hasAttach = v.Exists("request-attach");
      attach = v.Int64ByName("request-attach", 0);
    });
    if (cmd == "subscribe") {
      int64_t n = c->SubscribleChannel(channels);
      if (hasAttach) c->trans_attach_info.store(attach == 1);
      c->SendKVS(corekit::MakeArgs("code", 0, "channels", channels, "n", n, "client-addr", c->remoteAddr));
    } else if (cmd == "unsubscribe") {
      int64_t n = c->UnsubscribleChannel(channels);
      c->SendKVS(corekit::MakeArgs("code", 0, "channels", channels, "n", n));
    }
  } catch (...) {
    utils::PanicHandlerWithDebugString("");
  }
}

}  // namespace PrjHttpWs
