/*
 * Accepts WebSocket connections at the configured path and passes their JSON messages through the
 * hub ws_ex. A connection enters at serveConn, after which readNext and handleFrame take turns:
 * one frame is received, posted to the keyed workers and handled, and then the next receive
 * starts. Plugin messages take the other way, from SendKVs into the hub and out through each
 * subscribed connection's callback. A failed receive or a refused post leads to connEnded, which
 * breaks the cycle.
 */
#include "hux/plg/plgnet/ws_service_plg.h"

#include "corekit/format.h"
#include "corekit/time_text.h"
#include "hux/goutils/utils/logger.h"
#include "hux/goutils/utils/panic_handler.h"
#include "hux/plg/plgbase/plug_create.h"
#include "hux/plg/plgnet/chunk_relay.h"
#include "hux/plg/plgnet/plug_status_reply.h"

namespace plgnet {

namespace {

constexpr size_t kShownPayload = 127;

// Shortens a payload for the log by bytes: 200 bytes become the first 127 plus "...", while 127 or
// fewer stay whole.
std::string ShownPayload(const std::string& payload) {
  return payload.size() > kShownPayload ? payload.substr(0, kShownPayload) + "..." : payload;
}

}  // namespace

std::string PlgHttpWsService::ServiceURL() const { return core_.path.Get(); }

WsServiceConn::Owner PlgHttpWsService::connOwner() const {
  return {PlugId, core_.Workers(), ws_ex, core_.Monitors()};
}

corekit::Error PlgHttpWsService::ReloadConf(const wrapper::SuperValue& conf) {
  // Needed before the path is mounted, since connOwner hands the executor and rate records to each
  // new connection. On later reloads it changes nothing.
  core_.Create();
  core_.path.Cross.ReloadConf(conf);
  // Order matters: "serviceurl" is applied last and so replaces "wsurl". A key that is absent
  // leaves the mounted path alone, while a present but empty one is still passed on.
  for (const char* key : {"wsurl", "serviceurl"}) {
    if (conf.Exists(key)) configServiceURL(conf.StringByName(key, ""));
  }
  if (ServiceURL().empty()) utils::AppLogger().WarnTypef(PlugId, "%s", "没有启动Ws服务, 没有配置serviceurl参数");
  return {};
}

void PlgHttpWsService::configServiceURL(const std::string& path) {
  // The route must not keep the plugin alive; a stream that arrives after the plugin is gone is
  // closed.
  std::weak_ptr<PlgHttpWsService> weak = std::static_pointer_cast<PlgHttpWsService>(shared_from_this());
  core_.MountPath(PlugId, path, [weak](std::shared_ptr<PrjHttpWs::WsStream> s, httpserver::Request req) {
    if (auto self = weak.lock()) {
      self->serveConn(std::move(s), std::move(req));
    } else {
      s->Close();
    }
  });
}

// The order is deliberate. The query is read before req is moved away; the session channel exists
// before "/onconnected" is dispatched, so a subscriber can answer at once; the requested channels
// are added only after that notice; reading starts last, so no client frame overtakes these steps.
void PlgHttpWsService::serveConn(std::shared_ptr<PrjHttpWs::WsStream> stream, httpserver::Request req) {
  std::string channels;
  const auto query = req.URL.Query();
  // Only the first "channels" parameter counts; further ones of the same name are ignored.
  if (auto it = query.find("channels"); it != query.end() && !it->second.empty()) channels = it->second[0];
  auto c = std::make_shared<WsServiceConn>(connOwner(), std::move(stream), std::move(req));
  c->SubscribeSession();
  ws_ex->DispatchData("/onconnected", std::any(corekit::ObjectPtr(c)), std::any(std::string("onconnect")), std::any());
  online.fetch_add(1);
  if (!channels.empty()) c->SubscribleChannel(channels);
  readNext(c);
}

void PlgHttpWsService::readNext(const WsServiceConnPtr& c) {
  auto s = c->Stream();
  if (!s) return;  // ended
  std::weak_ptr<PlgHttpWsService> weak = std::static_pointer_cast<PlgHttpWsService>(shared_from_this());
  s->AsyncReceive([weak, c](int payloadType, std::string payload, const corekit::Error& err) {
    auto self = weak.lock();
    // With the plugin gone there is no online count left to lower, so the connection only ends
    // itself.
    if (!self || err) {
      if (self) {
        self->connEnded(c);
      } else {
        c->End();
      }
      return;
    }
    if (c->owner.monitors.recv) c->owner.monitors.recv->Delta(static_cast<int64_t>(payload.size()));
    // Subscribers run on the frame's thread and may block: not on I/O.
    auto refused = PostKeyed(std::any(corekit::ObjectPtr(c)), [weak, c, payloadType, payload = std::move(payload)] {
      // The next receive starts only after handleFrame, so frames of one connection keep their
      // order and do not overlap.
      auto self = weak.lock();
      if (!self) return c->End();
      utils::CallWithPanicHandler([&] { self->handleFrame(c, payloadType, payload); });
      self->readNext(c);
    });
    // A refused frame starts no next read: the connection ends here.
    if (refused) {
      utils::AppLogger().WarnTypef(self->PlugId, "Websocket数据无法处理, 断开连接:%s, from:%s", refused.Error(),
                                   c->remoteAddr);
      self->connEnded(c);
    }
  });
}

void PlgHttpWsService::connEnded(const WsServiceConnPtr& c) {
  // Both callers have stopped reading by now, so the count drops once per connection. It drops
  // before the subscriptions go, so zero online does not yet mean that the channels are empty.
  online.fetch_sub(1);
  c->End();
}

void PlgHttpWsService::handleFrame(const WsServiceConnPtr& c, int payloadType, const std::string& payload) {
  // A bad frame is only logged and dropped: readNext follows in the caller, so the connection
  // stays open.
  if (payloadType != PrjHttpWs::kTextMessage) {
    utils::AppLogger().WarnTypef(PlugId, "收到非法的Websocket数据, msgtype:%d, from:%s", payloadType, c->remoteAddr);
    return;
  }
  auto [v, err] = wrapper::NewSVFromBuf(payload);
  if (err) {
    utils::AppLogger().WarnTypef(PlugId, "收到非法的Websocket数据:%s, from:%s, err:%s", ShownPayload(payload),
                                 c->remoteAddr, err.Error());
    return;
  }
  std::string topic = v.StringByName("__topic", "");
  if (topic.empty()) topic = "unkown";
  // "/cmd" and "__ECHO" are answered here and do not reach the hub, so a plugin subscribed to
  // those topics gets no client frames.
  if (topic == "/cmd") {
    handleCmd(c, v);
  } else if (topic == "__ECHO") {
    (void)c->SendV(std::any(v));
  } else {
    ws_ex->DispatchData(topic, std::any(corekit::ObjectPtr(c)), std::any(v), std::any());
  }
}

// The reply repeats the channel text as received, while n counts real changes: " t ,,\tu" on a new
// connection gives 2. An unknown cmd gets no reply.
void PlgHttpWsService::handleCmd(const WsServiceConnPtr& c, const wrapper::SuperValue& v) {
  const std::string cmd = v.StringByName("cmd", "");
  const std::string channels = v.StringByName("channels", "");
  if (cmd == "subscribe") {
    int64_t n = c->SubscribleChannel(channels);
    // Without the key the flag keeps its earlier value; with it, anything but 1 clears the flag.
    if (v.Exists("request-attach")) c->trans_attach_info.store(v.AsInt64("request-attach", 0) == 1);
    (void)c->SendKVS(corekit::MakeArgs("code", 0, "channels", channels, "n", n, "client-addr", c->remoteAddr));
  } else if (cmd == "unsubscribe") {
    int64_t n = c->UnsubscribleChannel(channels);
    (void)c->SendKVS(corekit::MakeArgs("code", 0, "channels", channels, "n", n));
  }
}

corekit::Error PlgHttpWsService::SendKVs(const std::string& topic, const corekit::Args& values) {
  wrapper::SuperValue v;
  if (values.size() == 1) {
    const auto* tree = std::any_cast<wrapper::SuperValue>(&values[0]);
    // A single value that is not a tree is dropped without an error, so the caller cannot tell
    // from the result.
    if (!tree) return {};
    v = *tree;
    v.SetKeyString("__topic", topic);
  } else {
    v = wrapper::NewSVObject();
    v.SetKeyString("__topic", topic);
    v.SetKeyValues(values);
  }
  // Messages from plugins carry an empty sender, so subscribers must check it before casting it to
  // a connection.
  ws_ex->DispatchData(topic, std::any(), std::any(v), std::any());
  return {};
}

corekit::Error PlgHttpWsService::DispatchData(const std::string& topic, const std::any&, const std::any& data,
                                              const std::any&) {
  // Sender and tag are dropped; data follows the single-value rule of SendKVs, so only a value
  // tree is sent.
  return SendKVs(topic, corekit::Args{data});
}

void PlgHttpWsService::SubscribeChannel(const std::string& channel, std::any id, utils::SubscribeCallBack cb) {
  ws_ex->SubscribeChannel(channel, std::move(id), std::move(cb));
}

bool PlgHttpWsService::UnsubscribeChannel(const std::string& channel, const std::any& id) {
  return ws_ex->UnsubscribeChannel(channel, id);
}

corekit::Error PlgHttpWsService::Close() {
  core_.Shutdown();
  return PlgBase::Close();
}

HttpResult PlgHttpWsService::OnHttpStatus(PlgHttpRec& rec) {
  // Copies taken under the core's lock; before the first ReloadConf there is no executor, and its
  // text is reported as empty.
  const WsMonitors m = core_.Monitors();
  const utils::MultiGroupTaskPtr w = core_.Workers();
  wrapper::SuperValue v = wrapper::NewSVObject();
  v.SetKeyString("now", corekit::NowString());
  v.SetKeyInt("online-cnt", online.load());
  v.SetKeyString("service-url", ServiceURL());
  v.SetKeyString("recv-info", m.recv ? m.recv->Info() : std::string());
  v.SetKeyString("send-info", m.send ? m.send->Info() : std::string());
  v.SetKeyString("workers", w ? w->StatusSimpleString() : std::string());
  ReplyStatusObject(rec, v, false);
  return {};
}

std::pair<std::any, corekit::Error> CreatePlgHttpWsServiceFunc(const corekit::Args& args) {
  return plgbase::CreatePlugWithID<PlgHttpWsService>(args);
}

}  // namespace plgnet
