#include "hux/plg/plgnet/ws_serv_v2023_plg.h"

#include <algorithm>
#include <set>

#include "corekit/format.h"
#include "corekit/time_text.h"
#include "hux/MyProj/PrjHttpWs/topic_texts.h"
#include "hux/MyProj/PrjHttpWs/ws_frame.h"
#include "hux/goutils/utils/json_builder.h"
#include "hux/goutils/utils/logger.h"
#include "hux/goutils/utils/panic_handler.h"
#include "hux/plg/plgbase/plug_create.h"
#include "hux/plg/plgbase/status_page.h"
#include "hux/plg/plgnet/chunk_relay.h"

namespace plgnet {

namespace {

constexpr int32_t kHistorySize = 1024;

// Items of a comma list, empty ones included; none for the empty text.
int64_t ListItems(const std::string& text) {
  return text.empty() ? 0 : 1 + static_cast<int64_t>(std::count(text.begin(), text.end(), ','));
}

}  // namespace

// The state of one open connection.
class PlgHttpWsServV2023::Conn : public std::enable_shared_from_this<Conn> {
 public:
  Conn(std::string sid, std::string origin, std::shared_ptr<PrjHttpWs::WsStream> s, WsMonitors m,
       utils::MultiGroupTaskPtr w)
      : sessionid(std::move(sid)), origin(std::move(origin)), stream(std::move(s)), monitors(std::move(m)),
        workers(std::move(w)) {}

  // Queued in the connection's group; a frame for a full group is lost. A
  // failed write closes the connection.
  void Send(int payloadType, std::string bytes) {
    std::weak_ptr<Conn> weak = shared_from_this();
    (void)workers->PostTaskFunc(sessionid, [weak, payloadType, bytes = std::move(bytes)]() mutable {
      auto self = weak.lock();
      if (!self) return;
      const auto size = static_cast<int64_t>(bytes.size());
      if (PrjHttpWs::SendWsMessage(self->stream, payloadType, std::move(bytes))) {
        self->stream->Close();
      } else if (self->monitors.send) {
        self->monitors.send->Delta(size);
      }
    });
  }
  void Subscribe(const std::string& pattern, subpub::Subscribe& hub) {
    {
      std::lock_guard lock(mu_);
      if (pattern.empty() || !patterns_.insert(pattern).second) return;
    }
    std::weak_ptr<Conn> weak = shared_from_this();
    hub.Sub(sessionid, pattern, [weak](const std::string&, const std::string&, const corekit::Args& args) {
      auto self = weak.lock();
      if (self && !args.empty()) {
        if (const auto* text = std::any_cast<std::string>(&args[0])) self->Send(PrjHttpWs::kTextMessage, *text);
      }
      return true;
    });
  }
  bool Unsubscribe(const std::string& pattern, subpub::Subscribe& hub) {
    {
      std::lock_guard lock(mu_);
      if (patterns_.erase(pattern) == 0) return false;
    }
    hub.Unsub(sessionid, pattern);
    return true;
  }
  void UnsubscribeAll(subpub::Subscribe& hub) {
    std::set<std::string> all;
    {
      std::lock_guard lock(mu_);
      all.swap(patterns_);
    }
    for (const auto& p : all) hub.Unsub(sessionid, p);
  }

  const std::string sessionid;
  const std::string origin;
  const std::shared_ptr<PrjHttpWs::WsStream> stream;
  const WsMonitors monitors;
  const utils::MultiGroupTaskPtr workers;

 private:
  std::mutex mu_;
  std::set<std::string> patterns_;  // guarded by mu_: the subscribed patterns
};

PlgHttpWsServV2023::PlgHttpWsServV2023() : msglst(utils::NewSyncCycleList()) { msglst->ConfigMaxSize(kHistorySize); }

corekit::Error PlgHttpWsServV2023::ReloadConf(const wrapper::SuperValue& conf) {
  core_.Create();
  core_.path.Cross.ReloadConf(conf);
  if (conf.Exists("serviceurl")) {
    std::weak_ptr<PlgHttpWsServV2023> weak = std::static_pointer_cast<PlgHttpWsServV2023>(shared_from_this());
    core_.MountPath(PlugId, conf.StringByName("serviceurl", ""),
                    [weak](std::shared_ptr<PrjHttpWs::WsStream> s, httpserver::Request req) {
                      if (auto self = weak.lock()) {
                        self->serveConn(std::move(s), std::move(req));
                      } else {
                        s->Close();
                      }
                    });
  }
  if (ServiceURL().empty()) utils::AppLogger().WarnTypef(PlugId, "%s", "没有启动Ws服务, 没有配置serviceurl参数");
  return {};
}

void PlgHttpWsServV2023::serveConn(std::shared_ptr<PrjHttpWs::WsStream> stream, httpserver::Request req) {
  std::string sid = PlugId + std::to_string(subsessionid.fetch_add(1) + 1);
  auto c = std::make_shared<Conn>(std::move(sid), req.Header.Get("Origin"), std::move(stream), core_.Monitors(),
                                  core_.Workers());
  const auto query = req.URL.Query();
  if (auto it = query.find("channels"); it != query.end() && !it->second.empty()) {
    for (const std::string& p : PrjHttpWs::SplitTopics(it->second[0])) c->Subscribe(p, *wsex);
  }
  readNext(c);
}

void PlgHttpWsServV2023::readNext(const std::shared_ptr<Conn>& c) {
  std::weak_ptr<PlgHttpWsServV2023> weak = std::static_pointer_cast<PlgHttpWsServV2023>(shared_from_this());
  c->stream->AsyncReceive([weak, c](int, std::string payload, const corekit::Error& err) {
    auto self = weak.lock();
    if (!self || err) {
      if (self) c->UnsubscribeAll(*self->wsex);
      c->stream->Close();
      return;
    }
    if (c->monitors.recv) c->monitors.recv->Delta(static_cast<int64_t>(payload.size()));
    // Subscribers run on the frame's thread and may block: not on I/O.
    auto perr = PostKeyed(c->sessionid, [weak, c, payload = std::move(payload)] {
      auto self = weak.lock();
      if (!self) return c->stream->Close();
      bool goOn = false;
      utils::CallWithPanicHandler([&] { goOn = self->handleFrame(c, payload); });
      if (goOn) {
        self->readNext(c);
      } else {
        c->stream->Close();
        c->UnsubscribeAll(*self->wsex);
      }
    });
    // A refused frame starts no next read: the connection ends here.
    if (perr) {
      utils::AppLogger().WarnTypef(self->PlugId, "Websocket数据无法处理, 断开连接:%s, session:%s", perr.Error(),
                                   c->sessionid);
      c->stream->Close();
      c->UnsubscribeAll(*self->wsex);
    }
  });
}

bool PlgHttpWsServV2023::handleFrame(const std::shared_ptr<Conn>& c, const std::string& payload) {
  auto [v, err] = wrapper::NewSVFromBuf(payload);
  if (err) return false;
  const std::string topic = v.StringByName("__topic", "");
  if (topic == "/cmd") {
    handleCmd(c, v);
  } else if (topic == "__ECHO") {
    c->Send(PrjHttpWs::kTextMessage, payload);
  } else {
    int64_t n = wsex->Pub(topic, 0, corekit::MakeArgs(v.AsJSONBytes(false)));
    c->Send(PrjHttpWs::kTextMessage, utils::BuildJSONString(corekit::MakeArgs("code", 0, "topic", topic, "n", n)));
  }
  return true;
}

void PlgHttpWsServV2023::handleCmd(const std::shared_ptr<Conn>& c, const wrapper::SuperValue& v) {
  const std::string cmd = v.StringByName("cmd", "");
  const std::string channels = v.StringByName("channels", "");
  int64_t n = 0;
  if (cmd == "subscribe") {
    for (const std::string& p : PrjHttpWs::SplitTopics(channels)) c->Subscribe(p, *wsex);
    n = ListItems(channels);
  } else if (cmd == "unsubscribe") {
    for (const std::string& p : PrjHttpWs::SplitTopics(channels)) n += c->Unsubscribe(p, *wsex) ? 1 : 0;
  } else {
    return;
  }
  c->Send(PrjHttpWs::kTextMessage, utils::BuildJSONString(corekit::MakeArgs("code", 0, "cmd", cmd, "channels", channels,
                                                                              "n", n, "client-addr", c->origin)));
}

corekit::Error PlgHttpWsServV2023::SendKVs(const std::string& topic, const corekit::Args& values) {
  std::string text;
  if (values.size() == 1) {
    if (const auto* t = std::any_cast<std::string>(&values[0])) {
      text = *t;
    } else if (const auto* tree = std::any_cast<wrapper::SuperValue>(&values[0])) {
      wrapper::SuperValue v = *tree;
      v.SetKeyString("__topic", topic);
      text = v.AsJSONBytes(false);
    } else {
      return {};
    }
  } else {
    wrapper::SuperValue v = wrapper::NewSVObject();
    v.SetKeyString("__topic", topic);
    v.SetKeyValues(values);
    text = v.AsJSONBytes(false);
  }
  wsex->Pub(topic, 0, corekit::MakeArgs(text));
  return {};
}

corekit::Error PlgHttpWsServV2023::DispatchData(const std::string& topic, const std::any&, const std::any& data,
                                                const std::any&) {
  return SendKVs(topic, corekit::Args{data});
}

namespace {
std::string HubID(const std::any& id) { return corekit::Sprintf("%p", id); }
}  // namespace

void PlgHttpWsServV2023::SubscribeChannel(const std::string& pattern, std::any id, utils::SubscribeCallBack cb) {
  wsex->Sub(HubID(id), pattern, [id, cb](const std::string&, const std::string& topic, const corekit::Args& args) {
    bool stop = false;
    cb(std::any(), topic, id, args.empty() ? std::any() : args[0], std::any(), stop);
    return true;
  });
}

bool PlgHttpWsServV2023::UnsubscribeChannel(const std::string& pattern, const std::any& id) {
  return wsex->Unsub(HubID(id), pattern);
}

std::any PlgHttpWsServV2023::DoStatusRequestRequest(const corekit::Args& args) {
  if (args.empty()) return std::any(corekit::NewError("非法的参数"));
  auto [q, err] = plgbase::NewSVArgs(false, args);
  const int64_t type = !err && q && q.Val() ? q.AsInt64("type", 0) : 0;
  switch (type) {
    case 1:
      return wrapper::NewSVArray();
    case 98:
      return msglst;
    case 99: {
      wrapper::SuperValue st = wrapper::NewSVObject();
      st.SetKeyString("now", corekit::NowString());
      return st;
    }
    default:
      return plgbase::IndexPage({{"status?type=99", "status"},
                                 {"status?type=98&n=100&searchval=", "msglist"},
                                 {"status?type=1&n=100&searchval=", "lst"}});
  }
}

corekit::Error PlgHttpWsServV2023::Close() {
  core_.Shutdown();
  return PlgBase::Close();
}

std::pair<std::any, corekit::Error> CreatePlgHttpWsServV2023Func(const corekit::Args& args) {
  return plgbase::CreatePlugWithID<PlgHttpWsServV2023>(args);
}

}  // namespace plgnet
