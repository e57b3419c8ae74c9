// Pages of one plugin under "/plug/", the process status object, the
// action page and the change history.
#include <malloc.h>

#include <filesystem>

#include "corekit/clock.h"
#include "corekit/digest.h"
#include "corekit/format.h"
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
#include "hux/plg/plgnet/html_table.h"
#include "hux/plg/plgnet/net_http_plgctrl.h"
#include "hux/plg/plgnet/plug_pages.h"

namespace plgnet {

namespace {

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

wrapper::SuperValue queryTree(const PlgHttpRec& rec) {
  auto q = wrapper::NewSVObject();
  for (const auto& [k, vals] : rec.Query) q.SetKeyString(k, vals.empty() ? std::string() : vals.front());
  return q;
}

void writeMessageList(PlgHttpRec& rec, utils::SyncCycleList& lst) {
  if (rec.QryAsInt("clean", 0) == 1) lst.Clear();
  if (int64_t m = rec.QryAsInt("configmax", 0); m > 0) lst.ConfigMaxSize(static_cast<int32_t>(m));
  int64_t n = rec.QryAsInt("n", 100);
  std::string search = rec.QryAsStringEx("searchval", "");
  std::string out;
  int64_t shown = 0;
  lst.RangeDesc([&](const corekit::Args& values) {
    if (shown >= n) return false;
    std::string line;
    for (const auto& v : values) line += corekit::FormatValue(v);
    if (!search.empty() && line.find(search) == std::string::npos) return true;
    out += line + "\n";
    shown++;
    return true;
  });
  rec.ResponseBuf(out, "text/plain; charset=utf-8");
}

// Texts and bytes as they are.
bool writeRaw(PlgHttpRec& rec, const std::any& v) {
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

std::string memInfo() {
  struct mallinfo2 mi = mallinfo2();
  return corekit::Sprintf("内存占用:%s, 存活对象:%d, HeapAlloc:%s, HeapObjects:%d\r\n",
                          utils::HumanFilesizeU(mi.arena + mi.hblkhd), int64_t(mi.ordblks),
                          utils::HumanFilesizeU(mi.uordblks), int64_t(mi.ordblks));
}

}  // namespace

std::string WorkDirText() {
  std::error_code ec;
  auto p = std::filesystem::current_path(ec);
  return ec ? std::string() : p.string() + "/";
}

void FillRunStatus(wrapper::SuperValue& st) {
  const int64_t secs = RunSecs();
  st.SetKeyInt("runsecs", secs);
  st.SetKeyString("duration", utils::HumanTimeStr(secs));
  st.SetKeyString("buildtime", plgbase::BuildTime());
  st.SetKeyString("uuid", plgbase::AppUUIDText());
  st.SetKeyInt("debugmode", utils::DebugMode().load());
}

bool doPlugHttpStatus(const corekit::ObjectPtr& obj, PlgHttpRec& rec) {
  if (auto* sr = dynamic_cast<plgbase::IStatusRequest*>(obj.get())) {
    std::any res = sr->DoStatusRequestRequest(corekit::MakeArgs(queryTree(rec)));
    if (const auto* err = std::any_cast<corekit::Error>(&res); err && *err) {
      rec.ResponseError(err->Error(), 503);
    } else if (const auto* v = std::any_cast<wrapper::SuperValue>(&res)) {
      const bool json = rec.QryAsInt("json", 0) == 1;
      std::string jsonkey = rec.QryAsStringEx("jsonkey", "");
      if (json && !jsonkey.empty()) {
        rec.ResponseBuf(v->StringByPath(jsonkey, rec.QryAsStringEx("defval", "")));
      } else if (json) {
        rec.ResponseBuf(v->AsJSONBytesEx(false, true));
      } else if (v->IsObject()) {
        rec.ResponseBuf(JSON2TableRec(*v), "text/html; charset=utf-8");
      } else {
        rec.ResponseBuf(JSON2Table(*v), "text/html; charset=utf-8");
      }
    } else if (const auto* lst = std::any_cast<std::shared_ptr<utils::SyncCycleList>>(&res); lst && *lst) {
      writeMessageList(rec, **lst);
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

template <class I, HttpResult (I::*M)(PlgHttpRec&)>
static bool callOp(const corekit::ObjectPtr& obj, PlgHttpRec& rec) {
  auto* i = dynamic_cast<I*>(obj.get());
  if (!i) return false;
  WriteHttpResult(rec, (i->*M)(rec));
  return true;
}

void NetHttpPlgCtrl::OnHttPlugService(httpserver::ResponseWriter& w, httpserver::Request& r) {
  if (http_allow_cross_access.load()) AllowCrossAccessSet(w);
  PlgHttpRec rec(w, r);
  rec.CheckDecodeBody();
  std::string rest = r.URL.Path.substr(std::min<size_t>(r.URL.Path.size(), 6));
  if (rest.empty()) return rec.ResponseError(corekit::Sprintf("invalid url(%s)!", rest), 503);
  size_t slash = rest.find('/');
  std::string id = slash == std::string::npos || slash == 0 ? rest : rest.substr(0, slash);
  rec.PlugPath = slash == std::string::npos || slash == 0 ? std::string() : rest.substr(slash);
  auto obj = plgbase::FindPlug(id);
  if (!obj) return rec.ResponseError(corekit::Sprintf("plug:%s not found!", id), 404);
  bool done = false;
  if (rec.PlugPath.size() >= 2) {
    std::string more = rec.PlugPath.substr(1);
    rec.UriAction = more.substr(0, more.find('/'));
    std::string action = lower(rec.UriAction);
    if (action == "do") {
      done = callOp<IHttpDo, &IHttpDo::OnHttpDo>(obj, rec);
    } else if (action == "status") {
      done = doPlugHttpStatus(obj, rec);
    } else if (action == "reload") {
      done = callOp<IHttpReload, &IHttpReload::OnHttpReload>(obj, rec);
    }
  }
  if (!done && !callOp<IHttpIndex, &IHttpIndex::OnHttpIndex>(obj, rec)) {
    rec.ResponseError(corekit::Sprintf("plug:%s not support IHttpIndex", id), 503);
  }
  rec.Close();
}

void NetHttpPlgCtrl::OnHttPlugStatus(httpserver::ResponseWriter& w, httpserver::Request& r) {
  PlgHttpRec rec(w, r);
  rec.CheckDecodeBody();
  std::string id = rec.QryAsStringEx("id", "");
  if (!id.empty()) {
    auto obj = plgbase::FindPlug(id);
    if (!obj) return rec.ResponseError(corekit::Sprintf("plug:%s not found!", id), 503);
    if (auto* sr = dynamic_cast<plgbase::IStatusRequest*>(obj.get())) {
      std::any res = sr->DoStatusRequestRequest(corekit::MakeArgs(queryTree(rec)));
      if (const auto* err = std::any_cast<corekit::Error>(&res); err && *err) {
        rec.ResponseError(err->Error(), 503);
      } else if (const auto* v = std::any_cast<wrapper::SuperValue>(&res)) {
        rec.ResponseJSON(*v);
      } else if (!writeRaw(rec, res)) {
        rec.ResponseBuf("request done!");
      }
    } else if (!callOp<IHttpStatus, &IHttpStatus::OnHttpStatus>(obj, rec)) {
      rec.ResponseError(corekit::Sprintf("plug:%s not support IHttpStatus", id), 503);
    }
    return rec.Close();
  }
  auto st = wrapper::NewSVObject();
  FillRunStatus(st);
  st.SetKeyString("machine-uuid", corekit::MD5Buf(MachineMac()));
  st.SetKeyInt("rate-limit-block-n", blockN.load());
  st.SetKeyString("rate-limit-n", RateLimitN());
  st.SetKeyString("rate-limit-n-per", reqlst.RatePer());
  st.SetKeyString("compiler", "g++ " __VERSION__);
  st.SetKeyInt("plg-alive-n", plgbase::PlugAliveCount());
  st.SetKeyString("supervalue-status", corekit::Sprintf("objalive-cnt:%d", wrapper::LiveHandleCount()));
  st.SetKeyString("addr", r.RemoteAddr);
  st.SetKeyInt("timeunixsecs", corekit::Now().Unix());
  st.SetKeyString("meminfo", memInfo());
  st.SetKeyString("starttime", utils::DateTimeString3(StartT()));
  st.SetKeyString("workdir", WorkDirText());
  st.SetKeyString("approot", utils::GetExecuteFileDirectory());
  st.SetKeyString("time", utils::NowStringEx());
  rec.ResponseBuf(st.AsJSONBytesEx(false, true));
}

void NetHttpPlgCtrl::OnHttPlugDo(httpserver::ResponseWriter& w, httpserver::Request& r) {
  PlgHttpRec rec(w, r);
  rec.CheckDecodeBody();
  std::string id = rec.QryAsStringEx("id", "");
  auto obj = plgbase::FindPlug(id);
  if (!obj) return rec.ResponseError(corekit::Sprintf("plug:%s not found!", id), 503);
  if (!callOp<IHttpDo, &IHttpDo::OnHttpDo>(obj, rec)) {
    rec.ResponseError(corekit::Sprintf("plug:%s not support IHttpDo", id), 503);
  }
  rec.Close();
}

void NetHttpPlgCtrl::OnHttPlugChanged(httpserver::ResponseWriter& w, httpserver::Request& r) {
  PlgHttpRec rec(w, r);
  rec.CheckDecodeBody();
  auto arr = wrapper::NewSVArray();
  plgbase::GetPlgChangedData(arr, rec.QryAsStringEx("searchval", ""));
  if (rec.QryAsInt("json", 0) == 1) {
    rec.ResponseBuf(arr.AsJSONBytesEx(false, true));
  } else {
    rec.ResponseBuf(JSON2Table(arr), "text/html; charset=utf-8");
  }
  rec.Close();
}

}  // namespace plgnet
