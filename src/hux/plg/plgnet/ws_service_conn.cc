/*
 * Carries messages between the hub and one WebSocket stream. Hub deliveries enter through
 * DeliveryCallback, become text in SendV and are written by a task in the executor group of the
 * session id, so the publisher does not wait for the socket. Channel calls keep channelMap,
 * channelCount_ and the hub in step. End undoes the subscriptions and clears the stream, which
 * other methods read as the sign that the connection is over.
 */
#include "hux/plg/plgnet/ws_service_conn.h"

#include "corekit/bytes.h"
#include "corekit/format.h"
#include "hux/MyProj/PrjHttpWs/topic_texts.h"
#include "hux/MyProj/PrjHttpWs/ws_frame.h"
#include "hux/MyProj/PrjHttpWs/ws_svr_conn.h"
#include "hux/MyProj/wrapper/super_value.h"
#include "hux/goutils/utils/logger.h"
#include "hux/goutils/utils/random_text.h"

namespace plgnet {

// Members are initialised in declaration order, so remoteAddr is copied from req before req is
// moved into req_.
WsServiceConn::WsServiceConn(Owner o, std::shared_ptr<PrjHttpWs::WsStream> c, httpserver::Request req)
    : sessionid(utils::RandKeyString(24)),
      remoteAddr(req.RemoteAddr),
      owner(std::move(o)),
      conn(std::move(c)),
      req_(std::make_shared<const httpserver::Request>(std::move(req))) {}

std::shared_ptr<PrjHttpWs::WsStream> WsServiceConn::Stream() const {
  std::lock_guard lock(mu_);
  return conn;
}

std::shared_ptr<const httpserver::Request> WsServiceConn::Request() const {
  std::lock_guard lock(mu_);
  return req_;
}

corekit::Error WsServiceConn::SendV(const std::any& v) {
  std::string bytes;
  // any_cast matches the exact stored type: a const char* is not taken as a string and ends in the
  // error branch.
  if (const auto* text = std::any_cast<std::string>(&v)) {
    bytes = *text;
  } else if (const auto* tree = std::any_cast<wrapper::SuperValue>(&v)) {
    bytes = tree->AsJSONBytesEx(false, true);
  } else if (const auto* b = std::any_cast<corekit::Bytes>(&v)) {
    bytes = b->str();
  } else {
    return corekit::Errorf("未知的发送数据:%v", v);
  }
  if (bytes.empty()) return {};
  // The queued task must not keep the connection alive; if it is gone by then, the frame is
  // dropped. shared_from_this needs the object to be owned by a shared_ptr.
  std::weak_ptr<WsServiceConn> weak = shared_from_this();
  return owner.workers->PostTaskFunc(sessionid, [weak, bytes = std::move(bytes)]() mutable {
    auto self = weak.lock();
    if (!self) return;
    // Read before bytes is moved into the send; the rate record counts it only when the send
    // succeeds.
    const auto size = static_cast<int64_t>(bytes.size());
    if (auto err = PrjHttpWs::SendWsMessage(self->Stream(), PrjHttpWs::kTextMessage, std::move(bytes))) {
      utils::AppLogger().WarnTypef(self->owner.plugId, "发送Websocket数据异常:%s", err.Error());
    } else if (self->owner.monitors.send) {
      self->owner.monitors.send->Delta(size);
    }
  });
}

corekit::Error WsServiceConn::SendKVS(const corekit::Args& args) {
  if (args.empty()) return corekit::NewError("没有需要发送的数据");
  if (args.size() == 1) return SendV(args[0]);
  return SendV(std::any(wrapper::NewSVObject().SetKeyValues(args)));
}

utils::SubscribeCallBack WsServiceConn::DeliveryCallback() {
  std::weak_ptr<WsServiceConn> weak = shared_from_this();
  // Holds the connection weakly, so a delivery after its destruction does nothing. An error from
  // SendV is dropped and the callback still returns true.
  return [weak](const std::any&, const std::string&, const std::any&, const std::any& data, const std::any&, bool&) {
    if (auto self = weak.lock()) (void)self->SendV(data);
    return true;
  };
}

void WsServiceConn::SubscribeSession() { owner.hub->SubscribeChannel(sessionid, subscriberID(), DeliveryCallback()); }

int64_t WsServiceConn::SubscribleChannel(std::string_view channels) {
  int64_t n = 0;
  for (const std::string& ch : PrjHttpWs::SplitTopics(channels)) {
    // At the limit the rest of the list is skipped, and n tells the caller how many were added.
    if (channelCount_.load() >= PrjHttpWs::kMaxChannelsPerConn) break;
    // A channel already held is neither counted nor subscribed again: "t,t" on a new connection
    // gives 1.
    if (channelMap.LoadOrStore(ch, ch).second) continue;
    channelCount_.fetch_add(1);
    owner.hub->SubscribeChannel(ch, subscriberID(), DeliveryCallback());
    n++;
    // End may have passed this channel by already.
    if (!Stream()) owner.hub->UnsubscribeChannel(ch, subscriberID());
  }
  return n;
}

int64_t WsServiceConn::UnsubscribleChannel(std::string_view channels) {
  int64_t n = 0;
  for (const std::string& ch : PrjHttpWs::SplitTopics(channels)) {
    if (!channelMap.Contain(ch)) continue;
    owner.hub->UnsubscribeChannel(ch, subscriberID());
    // Only a call that really removed the entry lowers the count, so two calls racing on one
    // channel count it once.
    if (channelMap.RemoveEx(ch)) {
      channelCount_.fetch_sub(1);
      n++;
    }
  }
  return n;
}

void WsServiceConn::RequestDis() {
  auto s = Stream();
  if (!s) return;
  (void)SendKVS(corekit::MakeArgs("code", -1, "msg", "token is invalid!"));
  // The refusal goes out first: the close follows it in the same group.
  std::weak_ptr<PrjHttpWs::WsStream> weak = s;
  (void)owner.workers->PostTaskFunc(sessionid, [weak] {
    if (auto st = weak.lock()) st->Close();
  });
}

void WsServiceConn::End() {
  owner.hub->UnsubscribeChannel(sessionid, subscriberID());
  channelMap.Range([&](const std::any& key, const std::any&) {
    owner.hub->UnsubscribeChannel(std::any_cast<std::string>(key), subscriberID());
    return true;
  });
  std::shared_ptr<PrjHttpWs::WsStream> s;
  {
    // The stream is moved out under the lock and closed after it. A second End finds conn empty
    // and closes nothing.
    std::lock_guard lock(mu_);
    s = std::move(conn);
    req_.reset();
  }
  if (s) s->Close();
}

}  // namespace plgnet
