#include "pkg/frontbase/front_plugin.h"

#include <mutex>
#include <utility>

#include "hux/goutils/gnss/source_table.h"
#include "hux/goutils/utils/secret_text.h"
#include "hux/goutils/utils/time_helpers.h"
#include "hux/plg/plgbase/status_page.h"
#include "pkg/frontbase/account_texts.h"
#include "pkg/frontbase/bypass_conf.h"
#include "corekit/format.h"

namespace frontbase {
namespace {

// How long a close waits for its rovers to log out.
constexpr corekit::Duration kRoverCloseWait = 10 * corekit::Second;

}  // namespace

FrontPlugin::FrontPlugin(std::string engine, const std::atomic<int32_t>& alive, bool openWithoutAuth)
    : engineName(std::move(engine)), aliveN(alive), openWithoutAuth(openWithoutAuth) {}

FrontPlugin::~FrontPlugin() = default;

corekit::Error FrontPlugin::ReloadConf(const wrapper::SuperValue& conf) {
  if (!conf || !conf.Val()) return {};
  msgs.Ensure();
  msgs.TakeLevel(conf);
  std::unique_lock lock(reloadLk);
  if (closed) return {};
  reloadOwn(conf);
  std::string addr = conf.StringByName("addr", "");
  if (addr.empty()) addr = ":8001";
  std::shared_ptr<RoverAdapter> old;
  if (!caster || addr != lsAddr) {
    old = std::move(caster);
    caster = std::make_shared<RoverAdapter>(std::dynamic_pointer_cast<RoverOwner>(shared_from_this()), engineName,
                                            addr, GetPlugID(), aliveN);
    lsAddr = addr;
    caster->Start();
  }
  const std::vector<std::string> dropped = std::exchange(droppedGroups, {});
  const std::shared_ptr<RoverAdapter> current = caster;
  lock.unlock();
  // The old engine's rovers stay until they close.
  if (old) old->Close();
  if (!dropped.empty()) cutDropped(dropped, {old, current});
  return {};
}

void FrontPlugin::loadGroups(const wrapper::SuperValue& conf, const std::string& name,
                             const std::function<void(const std::string& gid, const wrapper::SuperValue& g)>& loaded) {
  for (auto& gid : LoadByPassGroups(groups(), conf.ValueByName(name), loaded)) {
    droppedGroups.push_back(std::move(gid));
  }
}

void FrontPlugin::cutDropped(const std::vector<std::string>& dropped,
                             const std::vector<std::shared_ptr<RoverAdapter>>& adapters) {
  for (const auto& gid : dropped) LogWarnMessage(2, "[%s]分组[%s]已删除", GetPlugID(), gid);
  for (const auto& adp : adapters) {
    if (!adp) continue;
    for (const auto& sid : adp->CutRoversIf([](const RoverBase& r) { return r.UpstreamRemoved(); })) {
      LogWarnMessage(2, "[%s]所在的分组已删除, 断开", sid);
    }
  }
}

corekit::Error FrontPlugin::Close() {
  std::shared_ptr<RoverAdapter> old;
  {
    std::unique_lock lock(reloadLk);
    closed = true;
    old = caster;
  }
  if (old) {
    old->Close();
    // Outside the lock: the rovers' logouts and traces take it.
    if (!old->CutRovers(kRoverCloseWait)) LogWarnMessage(2, "关闭时仍有连接未结束");
  }
  {
    std::unique_lock lock(reloadLk);
    caster.reset();
    links.Close();
  }
  mpHandler.Close();
  return PlgBase::Close();
}

std::any FrontPlugin::DoStatusRequestRequest(const corekit::Args& args) {
  auto [q, err] = plgbase::NewSVArgs(true, args);
  if (!q || !q.Val()) return indexPage();
  std::any answer;
  switch (const int64_t type = q.AsInt64("type", 0)) {
    case 2:
      // Upstream connection texts may carry their credentials.
      answer = utils::MaskSecretText(groups().GetStatusText(1));
      break;
    case 3:
      answer = ByPassUpdate(groups(), q, indexPage());
      break;
    case 97:
    case 98:
      answer = msgs.StatusPage(args, {}, {});
      break;
    default: {
      std::optional<std::any> own = ownPage(type, q);
      answer = own ? std::move(*own) : std::any(indexPage());
    }
  }
  q.Clear();
  return answer;
}

corekit::Bytes FrontPlugin::FrontIndex(plgbase::IndexLinks own, std::string_view lst, plgbase::IndexLinks after) {
  std::string page = plgbase::IndexPage({{"status?type=99", "status"},
                                         {"status?type=98&n=100&searchval=", "msglist"},
                                         {"status?type=97&lvl=", "msgshowlvl"}});
  for (const auto& [link, caption] : own) plgbase::AppendIndexLink(page, link, caption);
  plgbase::AppendIndexLink(page, lst, "lst");
  plgbase::AppendIndexLink(page, "status?type=2", "bypass");
  plgbase::AppendIndexLink(page, "status?type=3&group=&id=&connstr=&sn=", "bypassUpdate");
  for (const auto& [link, caption] : after) plgbase::AppendIndexLink(page, link, caption);
  return corekit::Bytes(page);
}

bool FrontPlugin::StatusRequestChanges(const wrapper::SuperValue& query) const {
  switch (query.AsInt64("type", 0)) {
    case 3:
      return !query.StringByName("connstr", "").empty();
    case 97:
      return SetsLevel(query);
    default:
      return false;
  }
}

bool FrontPlugin::SetsLevel(const wrapper::SuperValue& query) {
  // A level whose low byte is 255 (-1 among them) only reads it.
  return (query.AsInt64("lvl", -1) & 0xFF) != 0xFF;
}

std::pair<std::string, corekit::Error> FrontPlugin::AuthLogin(RoverBase& s) {
  const std::string id = links.authPlg.GetInnerPlugID();
  if (id.empty() && openWithoutAuth) return {};
  auto auth = AuthOf(links.authPlg.CheckGetPlug());
  if (!auth) {
    NoteFailure("auth", corekit::Sprintf("[%s]插件不支持Authenticator", id));
    return {"", corekit::NewError("插件不支持Authenticator")};
  }
  return AccountLogin(*auth, ValuesOf(s));
}

corekit::Error FrontPlugin::AuthPing(RoverBase& s) { return AccountPing(links.authPlg, s, ValuesOf(s)); }

void FrontPlugin::AuthLogout(RoverBase& s) { AccountLogout(links.authPlg, ValuesOf(s)); }

void FrontPlugin::TracePub(RoverBase& s, const std::string& templ, const ValueLookup& own) {
  if (templ.empty()) return;
  std::shared_ptr<sputils::SpBasePub> pub;
  {
    std::shared_lock lock(reloadLk);
    pub = links.tracePub;
  }
  if (!pub || !pub->Valid()) return;
  const std::string text = renderTrace(templ, [&](const std::string& n) -> std::optional<std::string> {
    if (auto v = own(n)) return EscapeJson(*v);
    if (auto v = s.innerGetValue(n, EscapeJson, false)) return v;
    return std::string();
  });
  pub->Pub("", 0, corekit::MakeArgs(corekit::Bytes(text)));
}

void FrontPlugin::NoteFailure(const std::string& cause, const std::string& text) {
  // The process log holds every plugin's lines: this one names its own.
  if (failures.Note(cause, text)) LogWarnMessage(2, "[%s]%s", GetPlugID(), text);
}

void FrontPlugin::TrafficLine(const std::string& line) {
  if (auto h = msgs.History()) h->LogMsg("%s", line);
}

std::string FrontPlugin::SourceTable() {
  auto h = MpHandler();
  return h ? h->GetSourceTable(nullptr) : gnss::BuildSourceTableTextWithDate("", "HNtripSX");
}

std::shared_ptr<RoverAdapter> FrontPlugin::Adapter() const {
  std::shared_lock lock(reloadLk);
  return caster;
}

void FrontPlugin::statusHead(wrapper::SuperValue& st) {
  if (auto adp = Adapter()) {
    st.SetKeyString("nc", adp->StatusText());
  } else {
    st.SetKeyInt("nc", 0);
  }
  links.Status(st);
}

void FrontPlugin::statusTail(wrapper::SuperValue& st) {
  st.SetKeyString("mphandler", mpHandler.StatusText());
  st.SetKeyString("lasterr", failures.Last());
  st.SetKeyInt("msgShowLvl", msgs.Level());
  st.SetKeyString("now", utils::NowString());
}

}  // namespace frontbase
