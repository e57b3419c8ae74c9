#include "hux/plg/plgnet/net_http_plgctrl.h"

#include <chrono>

#include "corekit/catch_panic.h"
#include "corekit/clock.h"
#include "corekit/factory/factory.h"
#include "corekit/format.h"
#include "corekit/subpub/default_hubs.h"
#include "corekit/subpub/subchannel.h"
#include "hux/goutils/httpfs/file_handler.h"
#include "hux/goutils/httpmux/file_serv.h"
#include "hux/goutils/httpmux/serve_mux.h"
#include "hux/goutils/utils/logger.h"
#include "hux/goutils/utils/named_values.h"
#include "hux/goutils/utils/placeholder_values.h"
#include "hux/plg/plgbase/flag_parse.h"
#include "hux/plg/plgnet/http_plugs.h"
#include "hux/plg/plgnet/tcp_plugs.h"
#include "hux/plg/plgnet/ws_plugs.h"

namespace plgnet {

namespace {

std::string portOf(const std::string& addr) {
  size_t c = addr.find(':');
  return c == std::string::npos ? std::string() : addr.substr(c + 1);
}

std::string expand(const std::string& text) { return utils::ReplacePlaceholder(text, "$$", "$$"); }

}  // namespace

corekit::Duration& NetHttpPlgCtrl::ReloadWait() {
  static corekit::Duration wait = corekit::Second;
  return wait;
}

NetHttpPlgCtrl::~NetHttpPlgCtrl() { Close(); }

std::string NetHttpPlgCtrl::Caption() const {
  std::lock_guard lock(mu_);
  return caption;
}
std::string NetHttpPlgCtrl::Addr() const {
  std::lock_guard lock(mu_);
  return addr;
}
std::string NetHttpPlgCtrl::RateLimitN() const {
  std::lock_guard lock(mu_);
  return ratelimitN;
}
corekit::Time NetHttpPlgCtrl::StartT() const {
  std::lock_guard lock(mu_);
  return startT;
}

void NetHttpPlgCtrl::logInfo(const std::string& msg) const { utils::AppLogger().InfoTypef(plugID, "%s", msg); }
void NetHttpPlgCtrl::logWarn(const std::string& msg) const { utils::AppLogger().WarnTypef(plugID, "%s", msg); }

void NetHttpPlgCtrl::OnCreate() {
  auto mux = httpmux::CheckDefaultHttpServeMux();
  std::weak_ptr<NetHttpPlgCtrl> weak = weak_from_this();
  mux->SetOnHttpRequestEntry([weak](httpserver::ResponseWriter& w, httpserver::Request& r) {
    auto self = weak.lock();
    return self ? self->onEntry(w, r) : true;
  });
  httpmux::StartHandleFileServ("/plug/logs/", "log/", 0, true);
  httpmux::HandleFunc("/echo", [](httpserver::ResponseWriter& w, httpserver::Request& r) {
    std::string body = r.ReadBody().first;
    if (body.empty()) body = corekit::Sprintf("{\"msg\":\"hello\", \"t\":%d}", corekit::Now().Unix());
    // The body is the caller's own bytes: never let a browser sniff it.
    w.Header().Set("Content-Type", "text/plain; charset=utf-8");
    w.Header().Set("X-Content-Type-Options", "nosniff");
    w.Write(body);
  });
  using Method = void (NetHttpPlgCtrl::*)(httpserver::ResponseWriter&, httpserver::Request&);
  auto bind = [weak](const std::string& path, Method m) {
    httpmux::HandleFunc(path, [weak, m](httpserver::ResponseWriter& w, httpserver::Request& r) {
      if (auto self = weak.lock()) {
        ((*self).*m)(w, r);
      } else {
        httpserver::NotFound(w, r);
      }
    });
  };
  bind("/plug/", &NetHttpPlgCtrl::OnHttPlugService);
  bind("/sys/cmd", &NetHttpPlgCtrl::OnHttpCmd);
  bind("/sys/reload", &NetHttpPlgCtrl::OnHttpReload);
  RegisterDiagnosticPages();
  bind("/plug/status", &NetHttpPlgCtrl::OnHttPlugStatus);
  bind("/plug/statuslist", &NetHttpPlgCtrl::OnHttPlugStatusList);
  RegisterWorkerPages();
  bind("/plug/do", &NetHttpPlgCtrl::OnHttPlugDo);
  bind("/plug/changed", &NetHttpPlgCtrl::OnHttPlugChanged);
}

bool NetHttpPlgCtrl::onEntry(httpserver::ResponseWriter& w, httpserver::Request& r) {
  std::shared_ptr<TokenBucket> global;
  {
    std::lock_guard lock(mu_);
    global = rateLimiter;
  }
  if (global && !global->Allow()) {
    httpserver::WriteError(w, "访问接口限流, 请稍后进行尝试!", 503);
    blockN.fetch_add(1);
    return false;
  }
  return reqlst.CheckGet(r.URL.Path)->OnRequest(w, r);
}

void NetHttpPlgCtrl::registerPortVars(const std::string& port) {
  utils::RegisterFactoryVar(corekit::Sprintf("%s-addr-port", plugID), port);
  utils::RegisterFactoryVar("localhttp", "http://127.0.0.1:" + port);
}

corekit::Error NetHttpPlgCtrl::ReloadConf(const wrapper::SuperValue& conf) {
  // A rate that does not parse would lock every route out, "/sys/cmd"
  // included: refuse the whole configuration before anything changes.
  for (const char* key : {"ratelimit", "ratelimit-per"}) {
    if (!conf.Exists(key)) continue;
    if (auto [rate, err] = ParseRateText(conf.StringByName(key, "")); err) return corekit::Errorf("%s: %v", key, err);
  }
  std::shared_ptr<httpmux::HttpServ> toClose;
  {
    std::lock_guard lock(mu_);
    if (std::string c = conf.StringByName("caption", ""); !c.empty()) caption = c;
    if (std::string a = conf.StringByName("addr", ""); !a.empty()) {
      a = expand(a);
      if (a != addr) {
        addr = a;
        toClose = httpsvr;
      }
    }
    std::string rl = conf.StringByName("ratelimit", "100/10");
    if (!rateConfigured || rl != ratelimitN) {
      rateLimiter = NewBucketFromRateText(rl);
      ratelimitN = rl;
      rateConfigured = true;
    }
  }
  if (toClose) toClose->Close();
  http_allow_cross_access = conf.BoolByName("http-allow-cross-access", true);
  std::string rlp = conf.StringByName("ratelimit-per", "2/2");
  if (!ratePerConfigured || rlp != reqlst.RatePer()) {
    reqlst.ConfigRatePer(rlp);
    ratePerConfigured = true;
  }
  if (Addr().empty()) {
    std::string cmdAddr;
    plgbase::TryFlagParse([&cmdAddr](utils::FlagSet& fs) { fs.StringVar(&cmdAddr, "cmd-addr", "", "control address"); });
    if (!cmdAddr.empty()) {
      {
        std::lock_guard lock(mu_);
        addr = cmdAddr;
      }
      std::weak_ptr<NetHttpPlgCtrl> weak = weak_from_this();
      utils::RegisterFactoryVarFunc("startup.cmd-addr", [weak](const std::any&, const corekit::Args&) {
        auto self = weak.lock();
        return std::any(self ? self->Addr() : std::string());
      });
    }
  }
  if (conf.Exists("webrootpath")) configWebRootPath(conf.StringByName("webrootpath", ""));
  if (Addr().empty()) logWarn(corekit::Sprintf("[%s]缺少addr配置, 无法启动服务", Caption()));
  registerPortVars(portOf(Addr()));
  if (startedflag.load() == 0 && !loop_.joinable()) {
    loop_ = std::thread([this] { corekit::DeferCatchPanic([this] { startHttpService(); }); });
  }
  std::this_thread::sleep_for(std::chrono::nanoseconds(ReloadWait()));
  return {};
}

void NetHttpPlgCtrl::configWebRootPath(const std::string& dir) {
  {
    std::lock_guard lock(mu_);
    if (webrootSet && dir == webrootPath) return;
    webrootPath = dir;
    webrootSet = true;
  }
  httpmux::UnHandle("/");
  if (dir.empty()) return;
  auto fs = httpfs::FileServer(httpfs::Dir(dir), 0);
  fs->ListFiles = false;
  httpmux::Handle("/", httpserver::StripPrefix("/", fs));
}

void NetHttpPlgCtrl::startHttpService() {
  int32_t zero = 0;
  if (!startedflag.compare_exchange_strong(zero, 1)) return;
  std::string lastAddr;
  while (!released.load()) {
    std::string a = Addr();
    if (a != lastAddr) lastAddr = expand(a);
    if (lastAddr.empty()) {
      for (int i = 0; i < 10 && !released.load() && Addr().empty(); i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      continue;
    }
    const std::string portName = corekit::Sprintf("%s-addr-port", plugID);
    registerPortVars(portOf(lastAddr));
    auto srv = httpmux::NewHttpServ(lastAddr);
    srv->ReadTimeout = 120 * corekit::Second;
    srv->WriteTimeout = 120 * corekit::Second;
    srv->OnListenSucc = [this, portName](httpserver::Server& l) {
      std::string real = l.Addr();
      std::string port = portOf(real);
      registerPortVars(port);
      subpub::DefaultSubchannel()->Pub(plugID, 0, corekit::MakeArgs(int64_t{1}));
      logInfo(corekit::Sprintf("[%s]启动成功:%s, %s:%s", Caption(), real, portName, port));
    };
    {
      std::lock_guard lock(mu_);
      if (released.load()) break;
      httpsvr = srv;
      startT = corekit::Now().Local();
    }
    logInfo(corekit::Sprintf("[%s]准备启动:%s, %s:%s", Caption(), lastAddr, portName, portOf(lastAddr)));
    auto begin = std::chrono::steady_clock::now();
    corekit::Error err = srv->ServeHttp("tcp4");
    if (released.load()) {
      logInfo(corekit::Sprintf("[%s]关闭, 停止服务:%v", Caption(), err));
      break;
    }
    if (std::chrono::steady_clock::now() - begin > std::chrono::seconds(10)) {
      logWarn(corekit::Sprintf("[%s][%s]服务关闭:%v", Caption(), lastAddr, err));
      continue;
    }
    logWarn(corekit::Sprintf("[%s]服务启动失败, 10秒后重试!:%v", Caption(), err));
    for (int i = 0; i < 100 && !released.load(); i++) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

corekit::Error NetHttpPlgCtrl::Close() {
  if (released.exchange(true)) return {};
  if (startedflag.load() || loop_.joinable()) {
    for (const char* p : {"/plug/", "/sys/cmd", "/sys/reload", "/plug/status", "/plug/statuslist", "/plug/do",
                          "/plug/changed", "/plug/logs/"}) {
      httpmux::UnHandle(p);
    }
  }
  reqlst.ReleaseMonitors();
  std::shared_ptr<httpmux::HttpServ> srv;
  {
    std::lock_guard lock(mu_);
    srv = httpsvr;
  }
  if (srv) srv->Close();
  if (loop_.joinable() && loop_.get_id() != std::this_thread::get_id()) loop_.join();
  return {};
}

std::pair<std::any, corekit::Error> CreateNetHttpPlgCtrlFunc(const corekit::Args&) {
  return {std::any(corekit::ObjectPtr(std::make_shared<NetHttpPlgCtrl>())), {}};
}

void Register() {
  factory::RegisterCreateFunc("net.http.plgctrl", CreateNetHttpPlgCtrlFunc);
  utils::RegisterFactoryVarFunc("startup.cmd-addr",
                                [](const std::any&, const corekit::Args&) { return std::any(std::string()); });
  RegisterHttpPlugs();
  RegisterTcpPlugs();
  RegisterWsPlugs();
}

}  // namespace plgnet
