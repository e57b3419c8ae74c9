// The control plugin's own status pages and the diagnostic pages.
#include <algorithm>
#include <filesystem>

#include "corekit/catch_panic.h"
#include "corekit/chantask/chan_task.h"
#include "corekit/clock.h"
#include "corekit/format.h"
#include "corekit/grouptask/group_task.h"
#include "hux/goutils/httpmux/serve_mux.h"
#include "hux/goutils/utils/cron.h"
#include "hux/goutils/utils/default_workers.h"
#include "hux/goutils/utils/duration_text.h"
#include "hux/goutils/utils/file_paths.h"
#include "hux/goutils/utils/multi_group_task_rec.h"
#include "hux/goutils/utils/time_helpers.h"
#include "hux/plg/plgbase/change_history.h"
#include "hux/plg/plgbase/process_texts.h"
#include "hux/plg/plgbase/status_page.h"
#include "hux/plg/plgnet/html_table.h"
#include "hux/plg/plgnet/net_http_plgctrl.h"
#include "hux/plg/plgnet/plug_pages.h"

namespace plgnet {

namespace {

std::string queryFirst(const httpserver::Request& r, const std::string& key) {
  auto q = r.URL.Query();
  auto it = q.find(key);
  return it == q.end() || it->second.empty() ? std::string() : it->second.front();
}

// The three views of a keyed pool: one group, the detailed listing, or
// the summary.
template <class Pool>
void writePoolStatus(httpserver::ResponseWriter& w, httpserver::Request& r, const Pool& pool) {
  std::string id = queryFirst(r, "id");
  std::string text;
  if (!id.empty()) {
    text = pool->GroupStatus(std::any(id));
  } else if (queryFirst(r, "detail") == "1") {
    text = pool->DetailsEx2(true, 0, queryFirst(r, "searchval"), queryFirst(r, "exclusive"));
  } else {
    text = pool->StatusString();
  }
  w.Write(text);
}

}  // namespace

void RegisterDiagnosticPages() {
  httpmux::HandleFunc("/plug/warning", [](httpserver::ResponseWriter& w, httpserver::Request&) {
    std::string body;
    plgbase::PlgLoadWarningList()->RangeDesc([&body](const corekit::Args& values) {
      std::string line;
      for (const auto& v : values) line += corekit::FormatValue(v);
      if (!line.empty()) body += httpserver::HtmlEscape(line) + "\n";
      return true;
    });
    w.Header().Set("Content-Type", "text/html; charset=utf-8");
    w.Write(HtmlPage("<pre>" + body + "</pre>"));
  });
}

void RegisterWorkerPages() {
  httpmux::HandleFunc("/plug/status/workers", [](httpserver::ResponseWriter& w, httpserver::Request& r) {
    auto pool = utils::DefaultWorkers();
    if (!pool) throw corekit::Panic("DefaultWorkers创建失败!!!");
    writePoolStatus(w, r, pool);
  });
  httpmux::HandleFunc("/plug/status/corekit/workers", [](httpserver::ResponseWriter& w, httpserver::Request& r) {
    auto pool = grouptask::DefaultGroupTask();
    if (!pool) throw corekit::Panic("DefaultWorkers创建失败!!!");
    writePoolStatus(w, r, pool);
  });
  httpmux::HandleFunc("/plug/status/corekit/chantask", [](httpserver::ResponseWriter& w, httpserver::Request& r) {
    w.Write(chantask::DefaultChanTaskHub().StatusDetails(queryFirst(r, "all") == "1" ? 1 : 0));
  });
  httpmux::HandleFunc("/plug/status/cron", [](httpserver::ResponseWriter& w, httpserver::Request&) {
    if (!utils::CheckDefaultCron()) throw corekit::Panic("defaultCron创建失败!!!");
    w.WriteHeader(200);
  });
}

void NetHttpPlgCtrl::OnHttPlugStatusList(httpserver::ResponseWriter& w, httpserver::Request& r) {
  PlgHttpRec rec(w, r);
  rec.CheckDecodeBody();
  const int64_t type = rec.QryAsInt("type", 0);
  const bool json = rec.QryAsInt("json", 0) == 1;
  if (type == 99) {
    auto st = wrapper::NewSVObject();
    FillRunStatus(st);
    st.SetKeyString("addr", r.RemoteAddr);
    st.SetKeyInt("timeunixsecs", corekit::Now().Unix());
    st.SetKeyString("starttime", utils::DateTimeString3(StartT()));
    st.SetKeyString("workdir", WorkDirText());
    st.SetKeyString("approot", utils::GetExecuteFileDirectory());
    st.SetKeyBool("http-allow-cross-access", http_allow_cross_access.load());
    st.SetKeyString("time", utils::NowStringEx());
    if (json) return rec.ResponseBuf(st.AsJSONBytesEx(false, true), "application/json");
    return rec.ResponseBuf(JSON2TableRec(st), "text/html; charset=utf-8");
  }
  if (type == 98) return rec.ResponseBuf("");
  if (type == 1) {
    std::string search = rec.QryAsStringEx("searchval", "");
    auto recs = reqlst.Snapshot();
    std::erase_if(recs, [&](const PlgCtrlHttpRequestRecPtr& p) { return p->Uri.find(search) == std::string::npos; });
    std::sort(recs.begin(), recs.end(), [](const PlgCtrlHttpRequestRecPtr& a, const PlgCtrlHttpRequestRecPtr& b) {
      return a->ReqMonitor->CurrN.load() > b->ReqMonitor->CurrN.load();
    });
    const int64_t n = std::max<int64_t>(rec.QryAsInt("n", 100), 1);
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
    if (json) return rec.ResponseBuf(rows.AsJSONBytesEx(false, false), "application/json");
    return rec.ResponseBuf(JSON2Table(rows), "text/html; charset=utf-8");
  }
  std::string page;
  plgbase::AppendIndexLink(page, "statuslist?type=99", "status");
  plgbase::AppendIndexLink(page, "statuslist?type=1&n=100&searchval=", "lst");
  plgbase::AppendIndexLink(page, "status/workers?id=&detail=0", "workers");
  plgbase::AppendIndexLink(page, "status/corekit/workers?id=&detail=0", "corekitworkers");
  plgbase::AppendIndexLink(page, "status/corekit/chantask?id=&all=0", "corekitchantask");
  plgbase::AppendIndexLink(page, "changed", "changed");
  rec.ResponseBuf(HtmlPage(page), "text/html; charset=utf-8");
}

}  // namespace plgnet
