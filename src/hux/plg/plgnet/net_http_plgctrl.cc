#include "hux/plg/plgnet/net_http_plgctrl.h"

#include <algorithm>
#include <chrono>
#include <sstream>
#include <utility>
#include <vector>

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
#include "hux/plg/plgnet/dir_route.h"
#include "hux/plg/plgnet/http_plugs.h"
#include "hux/plg/plgnet/masked_reply.h"
#include "hux/plg/plgnet/plug_pages.h"
#include "hux/plg/plgnet/plug_settings.h"
#include "hux/plg/plgnet/tcp_plugs.h"
#include "hux/plg/plgnet/ws_plugs.h"
#include "platform/httpserver/cross_site.h"
#include "platform/httpserver/serve_mux.h"

namespace plgnet {

namespace {

std::string portOf(const std::string& addr) {
  size_t c = addr.find(':');
  return c == std::string::npos ? std::string() : addr.substr(c + 1);
}

std::string expand(const std::string& text) { return utils::ReplacePlaceholder(text, "$$", "$$"); }

// "a.example, b.example;c", each without a port.
std::vector<std::string> parseHostNames(std::string text) {
  std::replace_if(text.begin(), text.end(), [](char c) { return c == ',' || c == ';'; }, ' ');
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string name; in >> name;) {
    if (size_t colon = name.find(':'); colon != std::string::npos && name.front() != '[') name.resize(colon);
    out.push_back(std::move(name));
  }
  return out;
}

// The control plugins' option: their address when none is configured.
void declareOptions(utils::FlagSet& fs, std::string& cmdAddr) {
  fs.StringVar(&cmdAddr, "cmd-addr", "", "listen address of a control plugin configured without \"addr\"");
}

// Retries of a listener that cannot start: 1 s, doubling up to 30 s.
constexpr corekit::Duration kFirstRetry = corekit::Second;
constexpr corekit::Duration kMaxRetry = 30 * corekit::Second;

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

namespace {

// The live control plugins, oldest first. The newest one's limits rule
// requests of listeners that are not a control plugin's; routes a closing one held go to the others. Handles
// are locked outside the list's lock: the last one may end a plugin, whose
// close comes back here.
class CtrlChain {
 public:
  void Add(const std::shared_ptr<NetHttpPlgCtrl>& p) {
    std::lock_guard lock(mu_);
    live_.push_back({p.get(), p});
  }
  // Drops p; the others, newest first.
  std::vector<std::shared_ptr<NetHttpPlgCtrl>> Remove(const NetHttpPlgCtrl* p) {
    {
      std::lock_guard lock(mu_);
      std::erase_if(live_, [p](const Entry& e) { return e.raw == p || e.plug.expired(); });
    }
    std::vector<std::shared_ptr<NetHttpPlgCtrl>> rest;
    for (const auto& w : newestFirst()) {
      if (auto s = w.lock()) rest.push_back(std::move(s));
    }
    return rest;
  }
  std::shared_ptr<NetHttpPlgCtrl> Newest() {
    for (const auto& w : newestFirst()) {
      if (auto s = w.lock(); s && !s->IsRelease()) return s;
    }
    return nullptr;
  }

 private:
  struct Entry {
    const NetHttpPlgCtrl* raw;  // to find it without locking its handle
    std::weak_ptr<NetHttpPlgCtrl> plug;
  };
  std::vector<std::weak_ptr<NetHttpPlgCtrl>> newestFirst() {
    std::lock_guard lock(mu_);
    std::vector<std::weak_ptr<NetHttpPlgCtrl>> out;
    out.reserve(live_.size());
    for (auto it = live_.rbegin(); it != live_.rend(); ++it) out.push_back(it->plug);
    return out;
  }

  std::mutex mu_;
  std::vector<Entry> live_;  // guarded by mu_
};

CtrlChain& ctrlChain() {
  static CtrlChain& chain = *new CtrlChain();  // never destroyed: requests may run during exit
  return chain;
}

// The control plugin whose listener serves the request on this thread:
// its limits are the ones that apply, whatever other control plugins have.
thread_local NetHttpPlgCtrl* tServingCtrl = nullptr;

// On the listener of another plugin the newest control plugin's limits
// apply; without a live control plugin, requests pass unlimited.
bool entryOfListener(httpserver::ResponseWriter& w, httpserver::Request& r) {
  if (tServingCtrl) return tServingCtrl->OnEntry(w, r);
  auto newest = ctrlChain().Newest();
  return newest ? newest->OnEntry(w, r) : true;
}

// The platform's default router, with the serving plugin noted for the
// entry hook; streamed bodies (uploads) stay the router's choice.
class ServedBy : public httpserver::Handler {
 public:
  explicit ServedBy(std::weak_ptr<NetHttpPlgCtrl> plug) : plug_(std::move(plug)) {}
  void ServeHTTP(httpserver::ResponseWriter& w, httpserver::Request& r) override {
    auto self = plug_.lock();
    NetHttpPlgCtrl* outer = std::exchange(tServingCtrl, self.get());
    struct Restore {
      NetHttpPlgCtrl* outer;
      ~Restore() { tServingCtrl = outer; }
    } restore{outer};
    httpserver::DefaultServeMux().ServeHTTP(w, r);
  }
  bool StreamsBody(const httpserver::Request& r) const override { return httpserver::DefaultServeMux().StreamsBody(r); }
  bool NeverBlocks(const httpserver::Request& r) const override { return httpserver::DefaultServeMux().NeverBlocks(r); }

 private:
  std::weak_ptr<NetHttpPlgCtrl> plug_;
};

void echoPage(httpserver::ResponseWriter& w, httpserver::Request& r) {
  std::string body = r.ReadBody().first;
  if (body.empty()) body = corekit::Sprintf("{\"msg\":\"hello\", \"t\":%d}", corekit::Now().Unix());
  // The body is the caller's own bytes: never let a browser sniff it.
  w.Header().Set("Content-Type", "text/plain; charset=utf-8");
  w.Header().Set("X-Content-Type-Options", "nosniff");
  w.Write(body);
}

using Method = void (NetHttpPlgCtrl::*)(httpserver::ResponseWriter&, httpserver::Request&);

bool always(const httpserver::Request&) { return true; }
bool never(const httpserver::Request&) { return false; }

struct CtrlRoute {
  const char* path;
  Method method;
  // The requests served on the I/O thread (httpserver::NonBlockingWhen);
  // null: all go to the handler pool.
  bool (*neverBlocks)(const httpserver::Request&);
  // The requests that may change state (httpserver::ChangesStateWhen).
  bool (*changes)(const httpserver::Request&);
};

// The routes bound to one control plugin, held by the first that takes
// them and removed again only by it.
constexpr CtrlRoute kCtrlRoutes[] = {
    {"/plug/", &NetHttpPlgCtrl::OnHttPlugService, nullptr, PlugPageChanges},
    {"/sys/cmd", &NetHttpPlgCtrl::OnHttpCmd, nullptr, always},
    {"/sys/reload", &NetHttpPlgCtrl::OnHttpReload, nullptr, always},
    {"/plug/status", &NetHttpPlgCtrl::OnHttPlugStatus, PlugStatusNeverBlocks, PlugStatusChanges},
    {"/plug/statuslist", &NetHttpPlgCtrl::OnHttPlugStatusList, nullptr, never},
    {"/plug/do", &NetHttpPlgCtrl::OnHttPlugDo, nullptr, always},
    {"/plug/changed", &NetHttpPlgCtrl::OnHttPlugChanged, nullptr, never},
};
constexpr const char* kLogsRoute = "/plug/logs/";

}  // namespace

void NetHttpPlgCtrl::OnCreate() {
  auto mux = httpmux::CheckDefaultHttpServeMux();
  ctrlChain().Add(shared_from_this());
  mux->SetOnHttpRequestEntry(entryOfListener);
  // Routes without plugin state: the first control plugin's stay.
  httpmux::Handle("/echo", httpserver::ReadsOnly(httpserver::NonBlocking(httpserver::HandlerOf(echoPage))));
  RegisterDiagnosticPages();
  RegisterWorkerPages();
  // Read here, off the I/O threads the status page is served on.
  (void)CachedMachineMac();
  claimRoutes();
}

void NetHttpPlgCtrl::claimRoutes() {
  std::lock_guard lock(routes_mu_);
  if (released.load()) return;
  std::weak_ptr<NetHttpPlgCtrl> weak = weak_from_this();
  for (const auto& [path, method, neverBlocks, changes] : kCtrlRoutes) {
    if (heldRoutes.count(path)) continue;
    auto h = httpserver::HandlerOf([weak, m = method](httpserver::ResponseWriter& w, httpserver::Request& r) {
      if (auto self = weak.lock()) {
        ((*self).*m)(w, r);
      } else {
        httpserver::NotFound(w, r);
      }
    });
    if (neverBlocks) h = httpserver::NonBlockingWhen(std::move(h), neverBlocks);
    h = httpserver::ChangesStateWhen(std::move(h), changes);
    if (httpmux::Handle(path, MaskedReplies(std::move(h)))) heldRoutes.insert(path);
  }
  if (!heldRoutes.count(kLogsRoute) &&
      httpmux::Handle(kLogsRoute, NewDirRouteHandler({kLogsRoute, "log/", "html", true, nullptr}))) {
    heldRoutes.insert(kLogsRoute);
  }
}

bool NetHttpPlgCtrl::OnEntry(httpserver::ResponseWriter& w, httpserver::Request& r) {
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
  wake_.notify_all();
  http_allow_cross_access = conf.BoolByName("http-allow-cross-access", true);
  httpserver::ListHostNames(plugID, parseHostNames(conf.StringByName("host-names", "")));
  std::string rlp = conf.StringByName("ratelimit-per", "2/2");
  if (!ratePerConfigured || rlp != reqlst.RatePer()) {
    reqlst.ConfigRatePer(rlp);
    ratePerConfigured = true;
  }
  if (Addr().empty()) {
    std::string cmdAddr;
    plgbase::TryFlagParse([&cmdAddr](utils::FlagSet& fs) { declareOptions(fs, cmdAddr); });
    if (!cmdAddr.empty()) {
      {
        std::lock_guard lock(mu_);
        addr = cmdAddr;
      }
      wake_.notify_all();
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
  std::shared_ptr<httpserver::Handler> fs;
  if (!dir.empty()) {
    auto files = httpfs::FileServer(httpfs::Dir(dir), 0);
    files->ListFiles = false;
    fs = httpserver::ReadsOnly(httpserver::StripPrefix("/", files));
  }
  if (!webroot_.Mount(dir.empty() ? std::string() : "/", std::move(fs))) logWarn(PathTakenText("/"));
}

void NetHttpPlgCtrl::waitForChange(const std::string& configured, corekit::Duration d) {
  std::unique_lock lock(mu_);
  wake_.wait_for(lock, std::chrono::nanoseconds(d), [&] { return released.load() || addr != configured; });
}

void NetHttpPlgCtrl::startHttpService() {
  int32_t zero = 0;
  if (!startedflag.compare_exchange_strong(zero, 1)) return;
  corekit::Duration retry = kFirstRetry;
  while (!released.load()) {
    const std::string configured = Addr();
    const std::string lastAddr = expand(configured);
    if (lastAddr.empty()) {
      waitForChange(configured, corekit::Second);
      continue;
    }
    const std::string portName = corekit::Sprintf("%s-addr-port", plugID);
    registerPortVars(portOf(lastAddr));
    auto srv = httpmux::NewHttpServ(lastAddr);
    srv->Handler = std::make_shared<ServedBy>(weak_from_this());
    srv->ReadTimeout = 120 * corekit::Second;
    srv->WriteTimeout = 120 * corekit::Second;
    auto listened = std::make_shared<std::atomic<bool>>(false);
    srv->OnListenSucc = [this, portName, listened](httpserver::Server& l) {
      listened->store(true);
      listen_.Listening();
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
    corekit::Error err = srv->ServeHttp("tcp4");
    if (released.load()) {
      logInfo(corekit::Sprintf("[%s]关闭, 停止服务:%v", Caption(), err));
      break;
    }
    if (listened->load()) {
      logWarn(corekit::Sprintf("[%s][%s]服务关闭:%v", Caption(), lastAddr, err));
      retry = kFirstRetry;
      continue;
    }
    if (Addr() != configured) continue;  // moved before it listened
    // A port in use or a bad address: one line per reason, retries ever
    // further apart.
    if (listen_.Failed(err.Error())) {
      logWarn(corekit::Sprintf("[%s]服务启动失败, 稍后重试(间隔至多%d秒):%v", Caption(), kMaxRetry / corekit::Second, err));
    }
    waitForChange(configured, retry);
    retry = std::min(retry * 2, kMaxRetry);
  }
}

corekit::Error NetHttpPlgCtrl::Close() {
  if (released.exchange(true)) return {};
  httpserver::ListHostNames(plugID, {});
  {
    std::lock_guard lock(mu_);  // the serve loop's wait sees the flag
  }
  wake_.notify_all();
  {
    std::lock_guard lock(routes_mu_);
    for (const std::string& p : heldRoutes) httpmux::UnHandle(p);
    heldRoutes.clear();
  }
  webroot_.Unmount();
  // The others take the routes this one held; the newest one's limits rule.
  for (const auto& other : ctrlChain().Remove(this)) other->claimRoutes();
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
  DeclarePlugSettings();
  factory::RegisterCreateFunc("net.http.plgctrl", CreateNetHttpPlgCtrlFunc);
  plgbase::AddOptions("net.http.plgctrl", [cmdAddr = std::make_shared<std::string>()](utils::FlagSet& fs) {
    declareOptions(fs, *cmdAddr);
  });
  utils::RegisterFactoryVarFunc("startup.cmd-addr",
                                [](const std::any&, const corekit::Args&) { return std::any(std::string()); });
  RegisterHttpPlugs();
  RegisterTcpPlugs();
  RegisterWsPlugs();
}

}  // namespace plgnet
