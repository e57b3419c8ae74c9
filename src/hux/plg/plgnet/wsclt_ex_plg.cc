#include "hux/plg/plgnet/wsclt_ex_plg.h"

#include "corekit/format.h"
#include "corekit/time_text.h"
#include "hux/goutils/utils/default_workers.h"
#include "hux/goutils/utils/logger.h"
#include "hux/goutils/utils/placeholder_values.h"
#include "hux/goutils/utils/secret_text.h"
#include "hux/plg/plgbase/plug_notify.h"
#include "hux/plg/plgbase/process_texts.h"
#include "hux/plg/plgnet/chunk_relay.h"
#include "hux/plg/plgnet/conf_apply.h"
#include "hux/plg/plgnet/plug_status_reply.h"

namespace plgnet {

ProjWsCltExPlug::ProjWsCltExPlug() : ex(utils::NewSubscribeCenterASync()) {
  // The hooks run inside this plugin's own subscribe calls, so the plugin
  // outlives them.
  ex->OnSubChannel = [this](const std::string& channel, int64_t) {
    if (channel == "*" || wssubtag.load() != 1) return;
    if (auto c = Client()) c->SubScribleTopic(channel);
  };
  ex->OnUnSubChannel = [this](const std::string& channel, int64_t left) {
    if (left > 0 || channel == "*") return;
    if (auto c = Client()) c->UnsubScribleTopic(channel);
  };
}

ProjWsCltExPlug::~ProjWsCltExPlug() {
  stopClient();
  monitors_.Remove();
}

PrjHttpWs::WsHttpCltPtr ProjWsCltExPlug::Client() const {
  std::lock_guard lock(mu_);
  return wsclt;
}

corekit::Error ProjWsCltExPlug::ReloadConf(const wrapper::SuperValue& conf) {
  {
    std::lock_guard lock(mu_);
    monitors_.Create();
  }
  if (conf.Exists("request-attach")) {
    request_attach.store(conf.AsInt64("request-attach", 0));
    if (auto c = Client()) c->RequestAttachInfoFlag.store(request_attach.load());
  }
  if (conf.Exists("wssubtag")) wssubtag.store(conf.AsInt64("wssubtag", 1));
  if (conf.Exists("url")) {
    std::string url = plgbase::ReplacePlaceholderForFileName(
        utils::ReplacePlaceholder(conf.StringByName("url", ""), "$$", "$$"));
    if (auto c = Client()) {
      c->ConfigWsReqUrl(url, "");
    } else if (!url.empty()) {
      createClient(url);
    }
  }
  return {};
}

void ProjWsCltExPlug::createClient(const std::string& url) {
  auto c = PrjHttpWs::NewWsHttpClt(url, "");
  c->RequestAttachInfoFlag.store(request_attach.load());
  std::weak_ptr<ProjWsCltExPlug> weak = std::static_pointer_cast<ProjWsCltExPlug>(shared_from_this());
  c->ConfigOnRecvTopic([weak](PrjHttpWs::WsHttpClt& clt, const std::string& topic, const std::any& msg) {
    if (auto self = weak.lock()) {
      self->ex->DispatchData(topic, std::any(corekit::ObjectPtr(clt.shared_from_this())), msg,
                             std::any(corekit::ObjectPtr(self)));
    }
  });
  const std::string id = PlugId;
  const uint32_t dna = PlugDNA.load();
  c->ConfigWsOnConnectErr([id, dna, weak](PrjHttpWs::WsClient& ws, const corekit::Error& err) {
    const std::string text = corekit::Sprintf("连接服务器(%s)异常:%s", utils::MaskSecretText(ws.GetWsReqUrl()),
                                              utils::MaskSecretText(err.Error()));
    utils::AppLogger().WarnTypef(id, "[%d]%s", dna, text);
    // Shown on the page too, not only logged.
    if (auto self = weak.lock()) {
      std::lock_guard lock(self->mu_);
      self->lastWarn = corekit::Sprintf("[%s]%s", corekit::NowString(), text);
    }
  });
  c->OnConnectedFunc = [weak](PrjHttpWs::WsHttpClt&) {
    if (auto self = weak.lock()) self->conn_n.fetch_add(1);
  };
  std::lock_guard lock(mu_);
  c->ConfigMonitor(monitors_.send, monitors_.recv);
  wsclt = c;
  loop_.Run(c);
}

void ProjWsCltExPlug::stopClient() {
  if (Client()) loop_.StopAndJoin();
}

std::pair<std::any, corekit::Error> ProjWsCltExPlug::OnObjectNotify(const std::any&, int64_t event,
                                                                    const std::any& data) {
  return plgbase::HandleObjectNotify(event, data, *this, [this] {
        ReleaseFlag.store(1);
        stopClient();
      });
}

corekit::Error ProjWsCltExPlug::SendKVs(const std::string& topic, const corekit::Args& values) {
  std::weak_ptr<ProjWsCltExPlug> weak = std::static_pointer_cast<ProjWsCltExPlug>(shared_from_this());
  // One key per plugin keeps its publications in order.
  PostKeyed(std::any(corekit::ObjectPtr(ex)), [weak, topic, values] {
    if (auto self = weak.lock()) self->publish(topic, values);
  });
  return {};
}

void ProjWsCltExPlug::publish(const std::string& topic, const corekit::Args& values) {
  corekit::Error err;
  if (auto c = Client(); !c) {
    err = corekit::NewError("WS连接尚未进行创建");
  } else if (values.size() == 1) {
    err = c->PublishMessage(topic, values[0]);
  } else {
    err = c->PublishMessage(topic, std::any(wrapper::NewSVObject().SetKeyValues(values)));
  }
  if (!err) return;
  wsclterrcnt.fetch_add(1);
  std::lock_guard lock(mu_);
  lastWarn = corekit::Sprintf("[%s]推送异常:%s", corekit::NowString(), err.Error());
}

corekit::Error ProjWsCltExPlug::DispatchData(const std::string& topic, const std::any&, const std::any& data,
                                             const std::any&) {
  return SendKVs(topic, corekit::Args{data});
}

void ProjWsCltExPlug::SubscribeChannel(const std::string& channel, std::any id, utils::SubscribeCallBack cb) {
  ex->SubscribeChannel(channel, std::move(id), std::move(cb));
}

bool ProjWsCltExPlug::UnsubscribeChannel(const std::string& channel, const std::any& id) {
  return ex->UnsubscribeChannel(channel, id);
}

void ProjWsCltExPlug::BreakConnect() {
  if (auto c = Client()) c->BreakConnect(corekit::Sprintf("[%s]HttpDo请求断线!", corekit::NowString()));
}

wrapper::SuperValue ProjWsCltExPlug::statusRecord() const {
  PrjHttpWs::WsHttpCltPtr c;
  WsMonitors m;
  std::string warn;
  {
    std::lock_guard lock(mu_);
    c = wsclt;
    m = monitors_;
    warn = lastWarn;
  }
  wrapper::SuperValue v = wrapper::NewSVObject();
  v.SetKeyString("send-info", SpeedText(m.send));
  v.SetKeyString("recv-info", SpeedText(m.recv));
  v.SetKeyInt("conn-n", conn_n.load());
  v.SetKeyInt("pub-err-n", wsclterrcnt.load());
  v.SetKeyString("pub-worker", utils::DefaultWorkers()->GroupSimpleStatus(std::any(corekit::ObjectPtr(ex))));
  v.SetKeyString("lastwarn", warn);
  v.SetKeyString("ex", ex->StatusString());
  v.SetKeyString("ws-host", c ? utils::MaskSecretText(c->GetWsUrl()) + "," + c->GetWsOrgUrl() : std::string());
  v.SetKeyString("ws-sub-topic", c ? c->GetSubscribleTopics() : std::string());
  v.SetKeyBool("connected", c && c->IsConnected());
  v.SetKeyString("lastdis", c ? c->LastDisreason() : std::string());
  return v;
}

HttpResult ProjWsCltExPlug::OnHttpStatus(PlgHttpRec& rec) {
  ReplyStatusObject(rec, statusRecord(), false);
  return {};
}

HttpResult ProjWsCltExPlug::OnHttpDo(PlgHttpRec& rec) {
  if (rec.QryAsInt("action", 0) == 1) {
    BreakConnect();
    rec.ResponseJSONValues("code", 0, "msg", "请求断线成功!");
  } else {
    wrapper::SuperValue v = wrapper::NewSVObject();
    v.SetKeyString("action-1", "请求断线");
    ReplyStatusObject(rec, v, false);
  }
  return {};
}

std::pair<std::any, corekit::Error> CreateProjWsCltExPlugFunc(const corekit::Args&) {
  auto p = std::make_shared<ProjWsCltExPlug>();
  p->RealPlg = p;
  return {std::any(corekit::ObjectPtr(p)), {}};
}

}  // namespace plgnet
