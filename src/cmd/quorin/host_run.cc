#include "cmd/quorin/host_run.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <condition_variable>
#include <iostream>
#include <filesystem>
#include <mutex>
#include <thread>

#include "cmd/quorin/app_uuid.h"
#include "corekit/apputils/apputils.h"
#include "corekit/catch_panic.h"
#include "corekit/factory/factory.h"
#include "corekit/files.h"
#include "corekit/format.h"
#include "corekit/grouptask/group_task.h"
#include "corekit/immortal.h"
#include "corekit/package_setup.h"
#include "corekit/sys_logger.h"
#include "corekit/tasks/patrol_task.h"
#include "hux/MyProj/PrjHttpClt/http_clt.h"
#include "hux/MyProj/PrjHttpUtils/http_funcs.h"
#include "hux/MyProj/wrapper/package_setup.h"
#include "hux/MyProj/wrapper/super_value.h"
#include "hux/goutils/httpmux/serve_mux.h"
#include "hux/goutils/proj/app_logger.h"
#include "hux/goutils/utils/default_workers.h"
#include "hux/goutils/utils/fatal_rec.h"
#include "hux/goutils/utils/file_paths.h"
#include "hux/goutils/utils/flag_set.h"
#include "hux/goutils/utils/logger.h"
#include "hux/goutils/utils/multi_group_task_rec.h"
#include "hux/goutils/utils/package_setup.h"
#include "hux/goutils/utils/rate_monitor.h"
#include "hux/goutils/utils/text_escape.h"
#include "hux/plg/plgbase/flag_parse.h"
#include "hux/plg/plgbase/interfaces.h"
#include "hux/plg/plgbase/load_runner.h"
#include "hux/plg/plgbase/plg_log.h"
#include "hux/plg/plgbase/plug_load.h"
#include "platform/httpserver/server.h"
#include "platform/netio/conn_cap.h"
#include "hux/plg/plgbase/process_texts.h"
#include "hux/plg/plgbase/register.h"
#include "hux/plg/plgbase/registry.h"
#include "hux/plg/plgbase/secret_mask.h"
#include "hux/plg/plgdb/register.h"
#include "hux/plg/plgnet/net_http_plgctrl.h"
#include "hux/plg/plgutils/register.h"
#include "hux/plg/wredis/register.h"
#include "pkg/dem/register.h"
#include "pkg/aiocaster/register.h"
#include "pkg/authredis/register.h"
#include "pkg/corsplusgw/register.h"
#include "pkg/vrscaster/register.h"
#include "pkg/geohash/register.h"
#include "pkg/itrf/register.h"
#include "pkg/mqmsg/register.h"
#include "pkg/s2u/register.h"
#include "pkg/vekcomm/register.h"
#include "pkg/VekEncryptMessage/register.h"
#include "pkg/vektest/register.h"
#include "pkg/vekvrs/register.h"
#include "pkg/vrsregion/register.h"
#include "platform/netio/io_pool.h"
#include "vek-plugs/3rd/mqtt/register.h"
#include "vek-plugs/converter/register.h"
#include "vek-plugs/dbs/register.h"
#include "vek-plugs/gnss/mphandler/register.h"
#include "vek-plugs/sp/httpclt/register.h"
#include "vek-plugs/sp/kafka/register.h"
#include "vek-plugs/sp/mqttv3/register.h"
#include "vek-plugs/sp/mqttv5/register.h"
#include "vek-plugs/sp/ntrip/register.h"
#include "vek-plugs/sp/ntripcaster/register.h"
#include "vek-plugs/sp/plugin/register.h"
#include "vek-plugs/sp/redis/client_store.h"
#include "vek-plugs/sp/tcpnode/register.h"
#include "vekbase/plugins/tcpsubpub/register.h"

namespace quorin {

namespace {

constexpr const char* kBuildTime = QUORIN_BUILD_TIME;
constexpr const char* kDebugMode = "0";

// The process wait: raised at entry, lowered by the signal watcher.
struct ProcessWait {
  std::mutex mu;
  std::condition_variable cv;
  int n = 0;
  void Add(int d) {
    std::lock_guard lock(mu);
    n += d;
    cv.notify_all();
  }
  void Wait() {
    std::unique_lock lock(mu);
    while (n > 0) cv.wait_for(lock, std::chrono::seconds(1));
  }
};

ProcessWait& processWait() {
  static ProcessWait& w = corekit::Immortal<ProcessWait>();
  return w;
}

std::shared_ptr<utils::ILogger>& projLogger() {
  static std::shared_ptr<utils::ILogger>& l = corekit::Immortal<std::shared_ptr<utils::ILogger>>();
  return l;
}

// Plugin-host messages into the process logger, their type as log type.
plgbase::PlgLogOutputFn processLogOutput(std::shared_ptr<utils::ILogger> logger) {
  return [logger](const std::string& type, corekit::LogLevel level, const std::string& text) {
    switch (level) {
      case plgbase::kLogDebug:
        logger->DebugTypef(type, "%s", text);
        break;
      case plgbase::kLogInfo:
        logger->InfoTypef(type, "%s", text);
        break;
      case plgbase::kLogWarn:
        logger->WarnTypef(type, "%s", text);
        break;
      case plgbase::kLogError:
        logger->ErrTypef(type, "%s", text);
        break;
      default:
        logger->Msgf(type, level, 0, "%s", text);
    }
  };
}

// Set by the signal watcher before the stop list reads it: the closes and
// the registry's end wait together until then.
std::chrono::steady_clock::time_point& exitDeadline() {
  static auto& t = corekit::Immortal<std::chrono::steady_clock::time_point>();
  return t;
}

std::string& fatalFileName() {
  static std::string& name = corekit::Immortal<std::string>();
  return name;
}

std::string workDir() {
  std::error_code ec;
  auto p = std::filesystem::current_path(ec);
  return ec ? std::string() : p.string() + "/";
}

void loadFixed(const std::string& def) {
  auto res = plgbase::PlgCheckReloadFromJSONStr(def);
  // A load gone on in the background has told of itself.
  if (res.err && res.code != plgbase::kPlugStartingCode) corekit::LogPrintf("load %s, err:%s", def, res.err.Error());
}

// The options of the host itself.
struct HostOptions {
  std::string ewsaddr = ":8081";
  std::string configfile;
  std::string fatalfile;
  std::string reloadSecs = "10";  // the plugin list's re-read interval
  std::string listenerConns;      // each listener's connection cap; empty: its share of the room
  std::string headTimeoutSecs;    // an HTTP request head's deadline; empty: 10
  std::string startWaitSecs = "3";  // how long a plugin's load is waited for before it goes on in the background
  std::string stopWaitSecs = "1";   // how long the exit waits for the plugins' closes
};

void declareHostOptions(utils::FlagSet& fs, HostOptions& o) {
  fs.StringVar(&o.ewsaddr, "ewsaddr", ":8081", "listen address of the control plugin");
  fs.StringVar(&o.configfile, "configfile", "", "plugin-list file (default \"appconf.json\", read once it exists)");
  fs.StringVar(&o.fatalfile, "fatalfile", "", "file that receives standard error");
  fs.StringVar(&o.reloadSecs, "configfile-reload-secs", "10", "seconds between reads of the plugin list");
  fs.StringVar(&o.listenerConns, "listener-conns", "",
               "most connections each listener keeps open (default: its share of the open-file limit less a "
               "tenth, divided among the listeners)");
  fs.StringVar(&o.headTimeoutSecs, "head-timeout-secs", "10",
               "seconds an HTTP request head may take to arrive whole");
  fs.StringVar(&o.startWaitSecs, "plug-start-wait-secs", "3",
               "seconds a plugin's start may hold the plugin list, a request or the exit before it goes on "
               "in the background");
  fs.StringVar(&o.stopWaitSecs, "plug-stop-wait-secs", "1",
               "seconds the exit waits for the plugins' closes, all together, behind starts still going on");
}

// Positive seconds of a flag, else the fallback.
double flagSecs(const std::string& text, double fallback) {
  char* end = nullptr;
  double secs = std::strtod(text.c_str(), &end);
  return end == text.c_str() || !(secs > 0) || secs > 1e9 ? fallback : secs;
}

HostOptions readOptions() {
  HostOptions o;
  plgbase::TryFlagParse([&o](utils::FlagSet& fs) { declareHostOptions(fs, o); });
  // Read at every reload, so that a list written after the start is taken.
  if (o.configfile.empty()) o.configfile = "appconf.json";
  return o;
}

void appStartup() {
  corekit::SetCatchPanicEnabled(true);
  corekit::LogPrintf("create panic log path");
  corekit::EnablePanicRecordFile("log");
  PrjHttpUtils::RunTicker();
  auto logger = proj::CreateAppLogger();
  projLogger() = logger;
  plgbase::ConfigPlgLogOutput(processLogOutput(logger));
  httpmux::CheckDefaultHttpServeMux();
  // The default client (of URL plugin lists) starts threads: only after
  // the stop signals are blocked, so that the watcher alone receives them.
  PrjHttpClt::SetupPackage();
  HostOptions o = readOptions();
  netio::SetDefaultConnCap(std::atoll(o.listenerConns.c_str()));
  httpserver::SetDefaultHeadTimeout(std::atoll(o.headTimeoutSecs.c_str()) * corekit::Second);
  plgbase::ConfigPlugStartWait(static_cast<corekit::Duration>(flagSecs(o.startWaitSecs, 3) * corekit::Second));
  plgbase::ConfigPlugStopWait(static_cast<corekit::Duration>(flagSecs(o.stopWaitSecs, 1) * corekit::Second));
  // Several components share the command line, each reading its own: one
  // nobody reads is most likely misspelt.
  for (const std::string& name : plgbase::UnknownOptions(plgbase::CommandArguments())) {
    logger->WarnTypef("STATE", "未知的命令行参数:-%s, 没有组件读取它(--help列出全部参数)", name);
  }
  std::error_code ec;
  if (std::filesystem::exists("appvars.json", ec)) {
    corekit::LogPrintf("varsfile:%s", std::string("appvars.json"));
    LoadAppVarsFromFile("appvars.json", nullptr);
  }
  PlgBaseInit();
  if (!o.fatalfile.empty()) StartFatalLog(o.fatalfile);

  auto web = wrapper::NewSVObject();
  web.SetKeyString("id", "webctrl");
  web.SetKeyString("type", "net.http.plgctrl");
  web.SetKeyInt("changedlst", 0);
  auto conf = web.ForceByName("conf");
  conf.SetKeyString("addr", o.ewsaddr);
  conf.SetKeyString("caption", "webctrl");
  conf.SetKeyString("webrootpath", "webroot/");
  conf.SetKeyString("ratelimit", "0/0");
  conf.SetKeyString("ratelimit-per", "0/0");
  loadFixed(web.AsJSONBytesEx(false, false));

  if (!o.configfile.empty()) {
    corekit::LogPrintf("appconf:%s", o.configfile);
    LoadPlugsFromFile("startupPlgsFromConfigFile", o.configfile, o.reloadSecs);
  }
  loadFixed(R"({"id":"vektest","type":"plgs.vektest","changedlst":0,"conf":{}})");
}

void appStop() {
  utils::DeferFatalRec();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  plgbase::DeferPlugs(exitDeadline());
  utils::DeferFatalRec();
  plgbase::ConfigPlgLogOutput(nullptr);
  if (auto l = std::exchange(projLogger(), nullptr)) l->Close();
  // Every listener and connection is closed with its plugin by now.
  netio::Shutdown();
}

// The signals that end the host through the stop list: SIGINT from a
// terminal, SIGTERM from service managers. Blocked in every thread, so
// only the watcher takes them.
sigset_t stopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

void hookOSExitSignal() {
  sigset_t set = stopSignals();
  int sig = 0;
  while (sigwait(&set, &sig) != 0) {
  }
  corekit::LogPrintf("Got os signal:%s, will close", std::string(sig == SIGINT ? "interrupt" : "terminated"));
  std::vector<std::string> first, rest;
  plgbase::RangePlugs([&](const std::string& id, const std::string&, const corekit::ObjectPtr& p) {
    (dynamic_cast<const plgbase::IClosesFirst*>(p.get()) ? first : rest).push_back(id);
    return true;
  });
  exitDeadline() = plgbase::PlugStopDeadline();
  plgbase::ClosePlugsInTurn(first, 0, exitDeadline());
  plgbase::ClosePlugsInTurn(rest, 0, exitDeadline());
  corekit::LogPrintf("after close");
  processWait().Add(-1);
}

}  // namespace

void LoadAppVarsFromFile(const std::string& file,
                         const std::function<bool(const std::string&, const std::string&)>& accept) {
  auto [v, err] = wrapper::NewSVFromFile(file);
  if (err) {
    corekit::LogPrintf("非法的配置文件:%s, %s", err.Error(), file);
    return;
  }
  auto masked = plgbase::MaskSecrets(v);
  for (int64_t i = 0; i < v.Length(); i++) {
    std::string name = v.KeyNameByIndex(i);
    std::string text = v.ValueByIndex(i).String();
    if (accept && !accept(name, text)) continue;
    factory::RegisterVar(name, text);
    // Secret-looking names are shown masked; the value itself is kept.
    corekit::LogPrintf("appconf:%s=%s", name, masked.ValueByIndex(i).String());
  }
}

void LoadPlugsFromFile(const std::string& id, const std::string& file, const std::string& reloadSecs) {
  std::string text =
      R"([{"id":"$$plgid$$","type":"utils.plug.maker.mix","changedlst":0,"conf":{"filename-json":"$$conffile$$",)"
      R"("reload-interval-secs":$$secs$$,"checkremove-flag":1,"load-delay-secs":0}}])";
  plgbase::ReplaceEvery(text, "$$secs$$", corekit::FormatFloatShortest(flagSecs(reloadSecs, 10)));
  plgbase::ReplaceEvery(text, "$$plgid$$", utils::EscapeJsonStrSimple(id));
  plgbase::ReplaceEvery(text, "$$conffile$$", utils::EscapeJsonStrSimple(file));
  auto res = plgbase::ReloadPlugsJSONStr(text);
  if (res.err && res.code != plgbase::kPlugStartingCode) utils::AppLogger().InfoTypef("STATE", "加载插件异常:%s", res.err.Error());
}

void PlgBaseInit() {
  corekit::SetCatchPanicEnabled(true);
  corekit::EnablePanicRecordFile("log");
  utils::DefaultMonitorCenter()->CheckStartSpeedTaskEx(2 * corekit::Second);
  utils::CheckInitialDefaultWorkers(2, 2, 32, 8192);
  if (!utils::DefaultWorkers()) throw corekit::Panic("DefaultWorkers创建失败!!!");
  auto groups = grouptask::DefaultGroupTask();
  auto patrol = tasks::DefaultPatrolTask();
  if (!patrol) throw corekit::Panic("DefaultPatrolTask创建失败!!!");
  patrol->AddTask(std::string("appstartup"), corekit::Second, [](const std::any&, const corekit::Args&) {
    utils::AppLogger().InfoTypef("STATE", "DefaultPatrolTask-正常");
    std::thread([] { tasks::DefaultPatrolTask()->DelTask(std::string("appstartup")); }).detach();
  });
  if (groups) {
    groups->PostTaskFunc(std::string("appstartup"),
                         [] { utils::AppLogger().InfoTypef("STATE", "DefaultWorkers-正常"); });
  }
  auto& log = utils::AppLogger();
  log.InfoTypef("STATE", "appname:%s", utils::PathBase(utils::GetExecuteFileName()));
  log.InfoTypef("STATE", "approot:%s", plgbase::AppRoot());
  log.InfoTypef("STATE", "build-time:%s", plgbase::BuildTime());
  log.InfoTypef("STATE", "debug-mod:%d", utils::DebugMode().load());
  log.InfoTypef("STATE", "worktype:%d", int64_t{utils::DefaultWorkers()->GetWorkType()});
  log.InfoTypef("STATE", "workdir:%s", workDir());
  log.InfoTypef("STATE", "open-files:%d, reserved:%d, listener-conns:%d, control-conns:%d", netio::FileLimit(),
                netio::ReservedFiles(), netio::ConnRoom() - netio::ControlRoom(), netio::ControlRoom());
}

void StartFatalLog(const std::string& file) {
  if (file == fatalFileName()) return;
  fatalFileName() = file;
  utils::DeferFatalRec();
  if (file.empty()) {
    corekit::LogPrintf("关闭FatalLog");
    return;
  }
  corekit::ForceCreateFilePath(file);
  if (auto err = utils::SetFatalRec(file)) {
    corekit::LogPrintf("开启FatalLog文件[%s]失败:%s", file, err.Error());
  } else {
    corekit::LogPrintf("开启FatalLog成功:%s", file);
  }
}

void SetupPackages() {
  plgbase::AddOptions("quorin", [o = std::make_shared<HostOptions>()](utils::FlagSet& fs) {
    declareHostOptions(fs, *o);
  });
  plgbase::AddOptions("appuuid", [id = std::make_shared<AppUUID>()](utils::FlagSet& fs) { id->DeclareOptions(fs); });
  corekit::SetupPackage();
  utils::SetupPackage();
  wrapper::SetupPackage();
  plgbase::Register();
  plgnet::Register();
  plgutils::Register();
  converter::Register();
  vektest::Register();
  redis::RegisterRedis();
  mqmsg::Register();
  httpclt::Register();
  tcpnode::Register();
  mqttv3::Register();
  kafka::Register();
  mqttv5::Register();
  tcpsubpub::Register();
  mqtt::Register();
  plugin::Register();
  vekcomm::Register();
  geohash::Register();
  s2u::Register();
  vrsregion::Register();
  dem::Register();
  itrf::Register();
  ntripcaster::Register();
  ntrip::Register();
  VekEncryptMessage::Register();
  mphandler::Register();
  plgdb::Register();
  dbs::Register();
  vekvrs::Register();
  aiocaster::Register();
  authredis::Register();
  corsplusgw::Register();
  vrscaster::Register();
  wredis::Register();
  apputils::StartFuncList().AddOrSet("appuuid", [](const corekit::Args&) { PrepareAppUUID(); });
  apputils::StartFuncList().AddOrSet("appfuncs", [](const corekit::Args&) { appStartup(); });
  apputils::StopFuncList().AddOrSet("appfuncs", [](const corekit::Args&) { appStop(); });
}

int Run(int argc, char** argv) {
  if (plgbase::HelpAsked(plgbase::CommandArguments())) {
    plgbase::PrintOptions(std::cout, utils::PathBase(argc > 0 ? argv[0] : "quorin"));
    return 0;
  }
  // Before any thread starts, so that only the watcher receives them.
  sigset_t set = stopSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);

  char* end = nullptr;
  long dbg = std::strtol(kDebugMode, &end, 10);
  utils::DebugMode().store(end != kDebugMode && *end == '\0' ? dbg : 1);
  plgbase::SetBuildTime(kBuildTime);
  if (utils::DebugMode().load() == 1) {
    std::string args = "[";
    for (int i = 0; i < argc; i++) args += (i ? " " : "") + std::string(argv[i]);
    utils::AppLogger().InfoTypef("STATE", "args: %v", args + "]");
  }
  corekit::SetCatchPanicEnabled(true);
  std::thread watcher([] { corekit::DeferCatchPanic(hookOSExitSignal); });
  processWait().Add(1);
  apputils::StartFuncList().ExecuteFuncs();
  processWait().Wait();
  watcher.join();
  apputils::StopFuncList().ExecuteFuncs();
  // A start still stuck in a peer's call cannot be ended from here, and
  // the exit's destructors would run under it.
  if (int64_t n = plgbase::LoadsRunning(); n > 0) {
    corekit::LogPrintf("%d个插件的加载仍在进行, 不再等待, 退出", n);
    std::fflush(nullptr);
    std::_Exit(0);
  }
  return 0;
}

}  // namespace quorin
