// The control plugin's own status pages and the diagnostic pages.
#include <algorithm>
#include <filesystem>

#include "corekit/catch_panic.h"
#include "corekit/chantask/chan_task.h"
#include "corekit/clock.h"
#include "corekit/format.h"
#include "corekit/grouptask/group_task.h"
#include "hux/MyProj/PrjHttpUtils/html_pages.h"
#include "hux/MyProj/PrjHttpUtils/html_table.h"
#include "hux/MyProj/PrjHttpUtils/http_funcs.h"
#include "hux/goutils/httpmux/serve_mux.h"
#include "hux/goutils/utils/cron.h"
#include "hux/goutils/utils/default_workers.h"
#include "hux/goutils/utils/duration_text.h"
#include "hux/goutils/utils/file_paths.h"
#include "hux/goutils/utils/multi_group_task_rec.h"
#include "hux/goutils/utils/time_helpers.h"
#include "hux/plg/plgbase/change_history.h"
#include "hux/plg/plgbase/process_texts.h"
#include "hux/plg/plgnet/masked_reply.h"
#include "hux/plg/plgnet/net_http_plgctrl.h"
#include "hux/plg/plgnet/plug_pages.h"
#include "hux/plg/plgnet/plug_status_reply.h"

namespace plgnet {

namespace {

// The three views of a keyed pool: one group, the detailed listing, or
// the summary. Parameters from the URL query only: the body is not read.
template <class Pool>
void writePoolStatus(httpserver::ResponseWriter& w, httpserver::Request& r, const Pool& pool) {
  PlgHttpRec rec(&w, &r);
  std::string id = rec.QryAsString("id", "");
  std::string text;
  if (!id.empty()) {
    text = pool->GroupStatus(std::any(id));
  } else if (rec.QryAsString("detail", "") == "1") {
    text = pool->DetailsEx2(true, 0, rec.QryAsString("searchval", ""), rec.QryAsString("exclusive", ""));
  } else {
    text = pool->StatusString();
  }
  rec.ResponseBuf(text);
}

// Every diagnostic page only reads.
void readPage(const std::string& path, std::shared_ptr<httpserver::Handler> h) {
  httpmux::Handle(path, httpserver::ReadsOnly(std::move(h)));
}

}  // namespace

void RegisterDiagnosticPages() {
  readPage("/plug/warning", MaskedReplies(httpserver::HandlerOf([](httpserver::ResponseWriter& w, httpserver::Request&) {
             PrjHttpUtils::ResponseWarningList(w, *plgbase::PlgLoadWarningList(), "");
           })));
}

void RegisterWorkerPages() {
  readPage("/plug/status/workers",
           httpserver::NonBlocking(httpserver::HandlerOf([](httpserver::ResponseWriter& w, httpserver::Request& r) {
             auto pool = utils::DefaultWorkers();
             if (!pool) throw corekit::Panic("DefaultWorkers创建失败!!!");
             writePoolStatus(w, r, pool);
           })));
  readPage("/plug/status/corekit/workers",
           httpserver::HandlerOf([](httpserver::ResponseWriter& w, httpserver::Request& r) {
             auto pool = grouptask::DefaultGroupTask();
             if (!pool) throw corekit::Panic("DefaultWorkers创建失败!!!");
             writePoolStatus(w, r, pool);
           }));
  readPage("/plug/status/corekit/chantask", httpserver::HandlerOf([](httpserver::ResponseWriter& w, httpserver::Request& r) {
             PlgHttpRec rec(&w, &r);
             rec.ResponseBuf(chantask::DefaultChanTaskHub().StatusDetails(rec.QryAsString("all", "") == "1" ? 1 : 0));
           }));
  readPage("/plug/status/cron", httpserver::HandlerOf([](httpserver::ResponseWriter& w, httpserver::Request&) {
             if (!utils::CheckDefaultCron()) throw corekit::Panic("defaultCron创建失败!!!");
             w.WriteHeader(200);
           }));
}

bool PlugStatusNeverBlocks(const httpserver::Request& r) {
  if (r.ContentLength != 0) return false;
  const httpserver::Values q = r.URL.Query();
  auto id = q.find("id");
  return id == q.end() || id->second.empty() || id->second.front().empty();
}

HttpResult NetHttpPlgCtrl::OnHttpStatus(PlgHttpRec& rec) {
  OnHttPlugStatusList(*rec.RespW, *rec.ReqR);
  return {};
}

void NetHttpPlgCtrl::OnHttPlugStatusList(httpserver::ResponseWriter& w, httpserver::Request& r) {
  auto rec = NewPlgHttpRec(&w, &r);
  rec->CheckDecodeBody();
  const int64_t type = rec->QryAsInt("type", 0);
  const bool json = rec->QryAsInt("json", 0) == 1;
  if (type == 99) {
    auto st = wrapper::NewSVObject();
    FillRunStatus(st);
    st.SetKeyString("addr", r.RemoteAddr);
    st.SetKeyInt("timeunixsecs", corekit::Now().Unix());
    st.SetKeyString("meminfo", MemInfoText());
    st.SetKeyString("starttime", utils::DateTimeString3(StartT()));
    st.SetKeyString("workdir", WorkDirText());
    st.SetKeyString("approot", utils::GetExecuteFileDirectory());
    st.SetKeyBool("http-allow-cross-access", http_allow_cross_access.load());
    st.SetKeyString("listen-addr", Addr());
    st.SetKeyString("listen-err", ListenFailure());
    st.SetKeyString("time", utils::NowStringEx());
    if (!rec->ClaimReply()) return;
    if (json) return PrjHttpUtils::ResponseAsJSONBuf(&w, st.AsJSONBytesEx(false, true));
    return PrjHttpUtils::JSON2TableRec(w, "", st.AsJSONBytesEx(false, true));
  }
  // An empty 200 reply.
  if (type == 98) return rec->ResponseBuf("");
  if (type == 1) {
    std::string search = rec->QryAsString("searchval", "");
    auto recs = reqlst.Snapshot();
    std::erase_if(recs, [&](const PlgCtrlHttpRequestRecPtr& p) { return p->Uri.find(search) == std::string::npos; });
    std::sort(recs.begin(), recs.end(), [](const PlgCtrlHttpRequestRecPtr& a, const PlgCtrlHttpRequestRecPtr& b) {
      return a->ReqMonitor->CurrN.load() > b->ReqMonitor->CurrN.load();
    });
    const int64_t n = std::max<int64_t>(rec->QryAsInt("n", 100), 1);
    auto rows = wrapper::NewSVArray();
    for (int64_t i = 0; i < static_cast<int64_t>(recs.size()) && i < n; i++) {
      const auto& p = recs[i];
      auto last = p->Last();
      auto row = rows.AppendObject();
      row.SetKeyInt("sn", i + 1);
      row.SetKeyString("id", p->Id);
      row.SetKeyString("status", p->ReqMonitor->Info());
      row.SetKeyString("last", utils::DateTimeString2(last.LastReqT));
      row.SetKeyString("head", last.ReqHead);
      row.SetKeyString("from", last.FromAddr);
    }
    if (!rec->ClaimReply()) return;
    if (json) return PrjHttpUtils::ResponseAsJSONBuf(&w, rows.AsJSONBytesEx(false, false));
    return PrjHttpUtils::JSON2Table(w, "", rows.AsJSONBytesEx(false, true));
  }
  ReplyIndexPage(*rec, {{"statuslist?type=99", "status"},
                        {"statuslist?type=1&n=100&searchval=", "lst"},
                        {"status/workers?id=&detail=0", "workers"},
                        {"status/corekit/workers?id=&detail=0", "corekitworkers"},
                        {"status/corekit/chantask?id=&all=0", "corekitchantask"},
                        {"changed", "changed"}});
}

}  // namespace plgnet
