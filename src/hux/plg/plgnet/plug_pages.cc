// Pages of one plugin under "/plug/", the process status object, the
// action page and the change history.
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <filesystem>

#include "corekit/clock.h"
#include "corekit/digest.h"
#include "corekit/format.h"
#include "hux/MyProj/PrjHttpUtils/html_pages.h"
#include "hux/MyProj/PrjHttpUtils/html_table.h"
#include "hux/MyProj/PrjHttpUtils/http_funcs.h"
#include "hux/goutils/utils/cycle_list.h"
#include "hux/goutils/utils/duration_text.h"
#include "hux/goutils/utils/file_paths.h"
#include "hux/goutils/utils/file_size.h"
#include "hux/goutils/utils/multi_group_task_rec.h"
#include "hux/goutils/utils/text_case.h"
#include "hux/goutils/utils/time_helpers.h"
#include "hux/plg/plgbase/change_history.h"
#include "hux/plg/plgbase/interfaces.h"
#include "hux/plg/plgbase/process_texts.h"
#include "hux/plg/plgbase/registry.h"
#include "hux/plg/plgnet/net_http_plgctrl.h"
#include "hux/plg/plgnet/plug_pages.h"
#include "platform/httpserver/request.h"
#include "platform/httpserver/response_recorder.h"

namespace plgnet {

namespace {

// Every URL query parameter (its first value) as a text member.
wrapper::SuperValue queryTree(const httpserver::Request& r) {
  auto q = wrapper::NewSVObject();
  for (const auto& [k, vs] : r.URL.Query()) {
    if (!vs.empty()) q.SetKeyString(k, vs.front());
  }
  return q;
}

// Whether the plugin declares the status request a plain read.
bool statusReads(const corekit::ObjectPtr& obj, const wrapper::SuperValue& query) {
  const auto* reads = dynamic_cast<const plgbase::IStatusReads*>(obj.get());
  return reads && reads->StatusRequestReads(query);
}

// "/plug/<id>/<action>/...": the plugin id, and the action (empty for the
// plugin's index page).
struct PlugTarget {
  std::string id, plugPath, action;
};

PlugTarget plugTarget(const std::string& path) {
  PlugTarget t;
  std::string rest = path.substr(std::min<size_t>(path.size(), 6));
  size_t slash = rest.find('/');
  t.id = slash == std::string::npos || slash == 0 ? rest : rest.substr(0, slash);
  t.plugPath = slash == std::string::npos || slash == 0 ? std::string() : rest.substr(slash);
  if (t.plugPath.size() >= 2) {
    std::string more = t.plugPath.substr(1);
    t.action = more.substr(0, more.find('/'));
  }
  return t;
}

// Texts and bytes as they are, as text; pages of the plugin's own code as
// HTML.
bool writeRaw(PlgHttpRec& rec, const std::any& v) {
  if (const auto* page = std::any_cast<PrjHttpUtils::HtmlPage>(&v)) {
    rec.ResponsePage(page->html);
    return true;
  }
  if (const auto* s = std::any_cast<std::string>(&v)) {
    rec.ResponseBuf(*s);
    return true;
  }
  if (const auto* b = std::any_cast<corekit::Bytes>(&v)) {
    rec.ResponseBuf(b->view());
    return true;
  }
  return false;
}

}  // namespace

// From the kernel's counters: the allocator's own statistics walk every
// arena under its lock, which stalls all allocating threads on a
// fragmented heap. Anonymous resident memory stands for the heap in use.
std::string MemInfoText() {
  uint64_t pages = 0, resident = 0, shared = 0;
  if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%" SCNu64 " %" SCNu64 " %" SCNu64, &pages, &resident, &shared) != 3) resident = shared = 0;
    std::fclose(f);
  }
  const auto page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  return corekit::Sprintf("内存占用:%s, HeapAlloc:%s\r\n", utils::HumanFilesizeU(resident * page),
                          utils::HumanFilesizeU((resident - std::min(resident, shared)) * page));
}

std::string WorkDirText() {
  std::error_code ec;
  auto p = std::filesystem::current_path(ec);
  return ec ? std::string() : p.string() + "/";
}

void FillRunStatus(wrapper::SuperValue& st) {
  const int64_t secs = PrjHttpUtils::RunSeconds();
  st.SetKeyInt("runsecs", secs);
  st.SetKeyString("duration", utils::HumanTimeStr(secs));
  st.SetKeyString("buildtime", plgbase::BuildTime());
  st.SetKeyString("uuid", plgbase::AppUUIDText());
  st.SetKeyInt("debugmode", utils::DebugMode().load());
}

// Pages of other sites may read the replies of the status requests a
// plugin declares plain reads when the control plugin lets them.
void allowReadsFromOtherSites(const corekit::ObjectPtr& obj, PlgHttpRec& rec, const wrapper::SuperValue& query,
                              bool allowCross) {
  if (allowCross && statusReads(obj, query)) PrjHttpUtils::AllowCrossAccessSet(rec.RespW);
}

bool doPlugHttpStatus(const corekit::ObjectPtr& obj, PlgHttpRec& rec, bool allowCross) {
  const wrapper::SuperValue query = queryTree(*rec.ReqR);
  allowReadsFromOtherSites(obj, rec, query, allowCross);
  if (auto* sr = dynamic_cast<plgbase::IStatusRequest*>(obj.get())) {
    std::any res = sr->DoStatusRequestRequest(corekit::MakeArgs(query));
    if (const auto* err = std::any_cast<corekit::Error>(&res); err && *err) {
      rec.ResponseError(err->Error(), 503);
    } else if (const auto* v = std::any_cast<wrapper::SuperValue>(&res)) {
      const bool json = rec.QryAsInt("json", 0) == 1;
      std::string jsonkey = rec.QryAsString("jsonkey", "");
      if (json && !jsonkey.empty()) {
        rec.ResponseBuf(v->StringByPath(jsonkey, rec.QryAsString("defval", "")));
      } else if (json) {
        rec.ResponseJSONBuf(v->AsJSONBytesEx(false, true));
      } else if (rec.ClaimReply()) {
        if (v->IsObject()) {
          PrjHttpUtils::JSON2TableRec(*rec.RespW, "", v->AsJSONBytesEx(false, true));
        } else {
          PrjHttpUtils::JSON2Table(*rec.RespW, "", v->AsJSONBytesEx(false, true));
        }
      }
    } else if (const auto* lst = std::any_cast<std::shared_ptr<utils::SyncCycleList>>(&res); lst && *lst) {
      if (rec.ClaimReply()) rec.ResponseSyncListNEx(**lst);
    } else if (!writeRaw(rec, res)) {
      rec.ResponseBuf("request done!");
    }
    return true;
  }
  if (auto* hs = dynamic_cast<IHttpStatus*>(obj.get())) {
    WriteHttpResult(rec, hs->OnHttpStatus(rec));
    return true;
  }
  return false;
}

utils::SyncCycleList* MessagePageOf(corekit::Object* obj) {
  auto* hs = dynamic_cast<IHttpStatus*>(obj);
  if (!hs) return nullptr;
  httpserver::ResponseRecorder w;
  httpserver::Request r = httpserver::NewRequest("GET", "/status?type=98&n=1");
  PlgHttpRec rec(&w, &r);
  hs->OnHttpStatus(rec);
  return rec.AnsweredList;
}

template <class I, HttpResult (I::*M)(PlgHttpRec&)>
static bool callOp(const corekit::ObjectPtr& obj, PlgHttpRec& rec) {
  auto* i = dynamic_cast<I*>(obj.get());
  if (!i) return false;
  WriteHttpResult(rec, (i->*M)(rec));
  return true;
}

void NetHttpPlgCtrl::OnHttPlugService(httpserver::ResponseWriter& w, httpserver::Request& r) {
  auto rec = NewPlgHttpRec(&w, &r);
  rec->CheckDecodeBody();
  PlugTarget t = plugTarget(r.URL.Path);
  const std::string& id = t.id;
  if (id.empty()) return rec->ResponseError("invalid url()!", 503);
  rec->PlugPath = t.plugPath;
  auto obj = plgbase::FindPlug(id);
  if (!obj) return rec->ResponseError(corekit::Sprintf("plug:%s not found!", id), 404);
  bool done = false;
  if (rec->PlugPath.size() >= 2) {
    rec->UriAction = t.action;
    const std::string& action = rec->UriAction;
    if (utils::CompareIgnoreCase(action, "do") == 0) {
      done = callOp<IHttpDo, &IHttpDo::OnHttpDo>(obj, *rec);
    } else if (utils::CompareIgnoreCase(action, "status") == 0) {
      done = doPlugHttpStatus(obj, *rec, http_allow_cross_access.load());
    } else if (utils::CompareIgnoreCase(action, "reload") == 0) {
      done = callOp<IHttpReload, &IHttpReload::OnHttpReload>(obj, *rec);
    }
  }
  if (!done && !callOp<IHttpIndex, &IHttpIndex::OnHttpIndex>(obj, *rec)) {
    rec->ResponseError(corekit::Sprintf("plug:%s not support IHttpIndex", id), 503);
  }
  rec->Close();
}

void NetHttpPlgCtrl::OnHttPlugStatus(httpserver::ResponseWriter& w, httpserver::Request& r) {
  auto rec = NewPlgHttpRec(&w, &r);
  rec->CheckDecodeBody();
  std::string id = rec->QryAsString("id", "");
  if (!id.empty()) {
    auto obj = plgbase::FindPlug(id);
    if (!obj) return rec->ResponseError(corekit::Sprintf("plug:%s not found!", id), 503);
    const wrapper::SuperValue query = queryTree(r);
    allowReadsFromOtherSites(obj, *rec, query, http_allow_cross_access.load());
    if (auto* sr = dynamic_cast<plgbase::IStatusRequest*>(obj.get())) {
      std::any res = sr->DoStatusRequestRequest(corekit::MakeArgs(query));
      if (const auto* err = std::any_cast<corekit::Error>(&res); err && *err) {
        rec->ResponseError(err->Error(), 503);
      } else if (const auto* v = std::any_cast<wrapper::SuperValue>(&res)) {
        rec->ResponseJSONValues(*v);
      } else if (!writeRaw(*rec, res)) {
        rec->ResponseBuf("request done!");
      }
    } else if (!callOp<IHttpStatus, &IHttpStatus::OnHttpStatus>(obj, *rec)) {
      rec->ResponseError(corekit::Sprintf("plug:%s not support IHttpStatus", id), 503);
    }
    return rec->Close();
  }
  auto st = wrapper::NewSVObject();
  FillRunStatus(st);
  st.SetKeyString("machine-uuid", corekit::MD5Buf(CachedMachineMac()));
  st.SetKeyInt("rate-limit-block-n", blockN.load());
  st.SetKeyString("rate-limit-n", RateLimitN());
  st.SetKeyString("rate-limit-n-per", reqlst.RatePer());
  st.SetKeyString("compiler", "g++ " __VERSION__);
  st.SetKeyInt("plg-alive-n", plgbase::PlugAliveCount());
  st.SetKeyString("supervalue-status", corekit::Sprintf("objalive-cnt:%d", wrapper::LiveHandleCount()));
  st.SetKeyString("addr", r.RemoteAddr);
  st.SetKeyInt("timeunixsecs", corekit::Now().Unix());
  st.SetKeyString("meminfo", MemInfoText());
  st.SetKeyString("starttime", utils::DateTimeString3(StartT()));
  st.SetKeyString("workdir", WorkDirText());
  st.SetKeyString("approot", utils::GetExecuteFileDirectory());
  st.SetKeyString("time", utils::NowStringEx());
  rec->ResponseJSONBuf(st.AsJSONBytesEx(false, true));
}

void NetHttpPlgCtrl::OnHttPlugDo(httpserver::ResponseWriter& w, httpserver::Request& r) {
  auto rec = NewPlgHttpRec(&w, &r);
  rec->CheckDecodeBody();
  std::string id = rec->QryAsString("id", "");
  auto obj = plgbase::FindPlug(id);
  if (!obj) return rec->ResponseError(corekit::Sprintf("plug:%s not found!", id), 503);
  if (!callOp<IHttpDo, &IHttpDo::OnHttpDo>(obj, *rec)) {
    rec->ResponseError(corekit::Sprintf("plug:%s not support IHttpDo", id), 503);
  }
  rec->Close();
}

void NetHttpPlgCtrl::OnHttPlugChanged(httpserver::ResponseWriter& w, httpserver::Request& r) {
  auto rec = NewPlgHttpRec(&w, &r);
  rec->CheckDecodeBody();
  auto arr = wrapper::NewSVArray();
  plgbase::GetPlgChangedData(arr, rec->QryAsString("searchval", ""));
  if (rec->QryAsInt("json", 0) == 1) {
    rec->ResponseJSONBuf(arr.AsJSONBytesEx(false, true));
  } else if (rec->ClaimReply()) {
    auto [cols, err] = wrapper::NewSVFromBuf(
        R"([{"id":"id","width":"150px"},{"id":"t","width":"180px"},{"id":"err","width":"180px"},)"
        R"({"id":"conf","width":"500px"}])");
    PrjHttpUtils::JSON2TableEx(*rec->RespW,
                               R"({"sn":"sn","id":"id","type":"type","err":"err","t":"time","conf":"conf"})",
                               arr.AsJSONBytesEx(false, true), cols);
  }
  rec->Close();
}

bool PlugPageChanges(const httpserver::Request& r) {
  const PlugTarget t = plugTarget(r.URL.Path);
  if (t.action.empty()) return false;
  if (utils::CompareIgnoreCase(t.action, "status") != 0) return true;
  auto obj = plgbase::FindPlug(t.id);
  return obj && !statusReads(obj, queryTree(r));
}

bool PlugStatusChanges(const httpserver::Request& r) {
  // Its id may come in the body, which has not been read yet.
  if (r.ContentLength != 0) return true;
  const wrapper::SuperValue query = queryTree(r);
  const std::string id = query.StringByName("id", "");
  if (id.empty()) return false;
  auto obj = plgbase::FindPlug(id);
  return obj && !statusReads(obj, query);
}

}  // namespace plgnet
