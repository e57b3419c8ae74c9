#include "hux/plg/plgnet/ws_serv_plg.h"

#include "corekit/time_text.h"
#include "hux/goutils/utils/logger.h"
#include "hux/plg/plgbase/plug_notify.h"
#include "hux/plg/plgbase/plug_create.h"
#include "hux/plg/plgnet/conf_apply.h"
#include "hux/plg/plgnet/plug_status_reply.h"

namespace plgnet {

PlgHttpWsServ::~PlgHttpWsServ() { monitors_.Remove(); }

void PlgHttpWsServ::SetPlugID(const std::string& id) {
  std::lock_guard lock(mu_);
  plugId = id;
}

std::string PlgHttpWsServ::GetPlugID() const {
  std::lock_guard lock(mu_);
  return plugId;
}

std::string PlgHttpWsServ::WsURL() const {
  std::lock_guard lock(mu_);
  return wsurl;
}

corekit::Error PlgHttpWsServ::ReloadConf(const wrapper::SuperValue& conf) {
  std::lock_guard lock(mu_);
  cross_->ReloadConf(conf);
  if (!wsservice) {
    wsservice = PrjHttpWs::NewWsHttpServiceHandleEx(
        [route = route_, cross = cross_, id = plugId](const std::string& path, std::shared_ptr<httpserver::Handler> h) {
          if (!route->Mount(path, cross->Wrap(std::move(h)))) {
            utils::AppLogger().WarnTypef(id, "%s", PathTakenText(path));
          }
        },
        [route = route_](const std::string&) { route->Unmount(); });
  }
  if (!monitors_.Made()) {
    monitors_.Create();
    wsservice->ConfigMonitor(monitors_.send, monitors_.recv);
  }
  if (std::string url = conf.StringByName("wsurl", ""); !url.empty() && url != wsurl) {
    wsservice->ConfigServiceUrl(url);
    wsurl = url;
  }
  return {};
}

void PlgHttpWsServ::release() {
  std::lock_guard lock(mu_);
  if (wsservice && !wsservice->ServiceURL().empty()) wsservice->Close();
}

std::pair<std::any, corekit::Error> PlgHttpWsServ::OnObjectNotify(const std::any&, int64_t event,
                                                                  const std::any& data) {
  return plgbase::HandleObjectNotify(event, data, *this, [this] { release(); });
}

HttpResult PlgHttpWsServ::OnHttpStatus(PlgHttpRec& rec) {
  PrjHttpWs::WsHttpServicePtr s;
  WsMonitors m;
  std::string url;
  {
    std::lock_guard lock(mu_);
    s = wsservice;
    m = monitors_;
    url = wsurl;
  }
  wrapper::SuperValue v = wrapper::NewSVObject();
  v.SetKeyString("send-info", m.send ? m.send->Info() : std::string());
  v.SetKeyString("recv-info", m.recv ? m.recv->Info() : std::string());
  v.SetKeyInt("online", s ? s->Online() : 0);
  v.SetKeyString("ws-url", url);
  v.SetKeyString("ws-ex-status", s ? s->ExStatus() : std::string());
  ReplyStatusObject(rec, v, false);
  return {};
}

std::pair<std::any, corekit::Error> CreatePlgHttpWsServFunc(const corekit::Args& args) {
  return plgbase::CreatePlugWithID<PlgHttpWsServ>(args);
}

}  // namespace plgnet
