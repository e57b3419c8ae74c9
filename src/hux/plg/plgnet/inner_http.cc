#include "hux/plg/plgnet/inner_http.h"

#include <chrono>

#include "corekit/clip_text.h"
#include "corekit/format.h"
#include "corekit/text_convert.h"
#include "hux/MyProj/PrjHttpUtils/http_funcs.h"
#include "hux/goutils/httpmux/serve_mux.h"
#include "hux/goutils/utils/secret_text.h"
#include "hux/plg/plgbase/plg_log.h"
#include "hux/plg/plgnet/trace_mask.h"

namespace plgnet {
namespace {

std::string WithSlash(std::string uri) {
  if (!uri.empty() && uri.front() == '/') return uri;
  return '/' + uri;
}

std::string StoredText(const std::pair<std::any, bool>& loaded) {
  const auto* s = loaded.second ? std::any_cast<std::string>(&loaded.first) : nullptr;
  return s ? *s : std::string();
}

std::string URLText(const httpserver::Request& r) {
  std::string url = r.URL.EscapedPath();
  if (!r.URL.RawQuery.empty()) url += "?" + r.URL.RawQuery;
  return url;
}

}  // namespace

std::shared_ptr<InnerHttp> NewInnerHttp() { return std::make_shared<InnerHttp>(); }

void InnerHttp::CheckRegisterApi(const std::string& uri, const std::string& path, httpserver::HandlerFunc h,
                                 bool reads) {
  std::string stored = StoredText(api_uri_map.Load(uri));
  if (stored == path) return;
  // Take the path over from whoever holds it.
  if (!stored.empty()) httpmux::UnHandle(path);
  api_uri_map.Store(uri, path);
  if (path.empty()) return;
  std::weak_ptr<InnerHttp> weak = weak_from_this();
  auto route = httpserver::HandlerOf(std::move(h));
  if (reads) route = httpserver::ReadsOnly(std::move(route));
  httpmux::Handle(path, httpserver::OpenToOtherSitesWhen(std::move(route), [weak] {
                    auto self = weak.lock();
                    return self && self->Http_allow_cross_access.load();
                  }));
}

void InnerHttp::CheckRegisterApiURI(std::string uri, httpserver::HandlerFunc h, bool reads) {
  uri = WithSlash(std::move(uri));
  CheckRegisterApi(uri, GetApiPrefix() + uri, std::move(h), reads);
}

void InnerHttp::CheckRegisterJSONApi(std::string uri, JSONApiFunc h, bool reads) {
  std::weak_ptr<InnerHttp> weak = weak_from_this();
  CheckRegisterApiURI(
      std::move(uri),
      [weak, h = std::move(h)](httpserver::ResponseWriter& w, httpserver::Request& r) {
        if (auto self = weak.lock()) self->serveJSON(h, w, r);
      },
      reads);
}

void InnerHttp::serveJSON(const JSONApiFunc& h, httpserver::ResponseWriter& w, httpserver::Request& r) {
  PrjHttpUtils::HttpRec rec(&w, &r);
  if (Http_allow_cross_access) PrjHttpUtils::AllowCrossAccessSet(&w);
  if (r.Method == "OPTIONS") {
    rec.ResponseText("succ");
    return;
  }
  bool pooled = UseSvCache;
  rec.DecodeRequestBodyAsJSONCache(pooled);
  struct ReleaseReq {
    PrjHttpUtils::HttpRec& rec;
    bool pooled;
    ~ReleaseReq() {
      if (pooled) rec.Req.Clear();
    }
  } release{rec, pooled};
  CheckInitial(rec);
  h(rec);
}

void InnerHttp::UnRegisterApi(std::string uri) {
  uri = WithSlash(std::move(uri));
  std::string stored = StoredText(api_uri_map.LoadAndDelete(uri));
  if (!stored.empty()) httpmux::UnHandle(stored);
}

void InnerHttp::unHandleAll() const {
  api_uri_map.Range([](const std::any&, const std::any& v) {
    const auto* path = std::any_cast<std::string>(&v);
    if (path && !path->empty()) httpmux::UnHandle(*path);
    return true;
  });
}

void InnerHttp::Release() {
  unHandleAll();
  ownerPlug.reset();
}

std::string InnerHttp::GetApiPrefix() const {
  std::lock_guard lock(mu_);
  return api_prefix;
}

std::shared_ptr<utils::SyncCycleList> InnerHttp::Tracelst() const {
  std::lock_guard lock(mu_);
  return tracelst_;
}

corekit::Error InnerHttp::ReloadConf(const wrapper::SuperValue& C) {
  {
    std::lock_guard lock(mu_);
    if (!tracelst_) {
      tracelst_ = utils::NewSyncCycleList();
      tracelst_->ConfigMaxSize(kTraceMax);
    }
  }
  if (!C) return {};
  if (C.Exists("http-allow-cross-access")) {
    Http_allow_cross_access = corekit::TryStrToBool(C.StringByName("http-allow-cross-access", ""), false);
  }
  TraceFlag = static_cast<uint8_t>(C.IntByName("trace-debug", 0));
  if (!C.Exists("api-prefix")) return {};
  std::string prefix = C.StringByName("api-prefix", "");
  if (!prefix.empty() && prefix.back() == '/') prefix.pop_back();
  std::string old = GetApiPrefix();
  if (prefix == old) return {};
  // The owner registers again under the new prefix.
  if (!old.empty()) unHandleAll();
  std::lock_guard lock(mu_);
  api_prefix = std::move(prefix);
  return {};
}

void InnerHttp::CheckInitial(PrjHttpUtils::HttpRec& R) {
  if (Http_allow_cross_access) PrjHttpUtils::AllowCrossAccessSet(R.RespW);
  auto list = Tracelst();
  if (TraceFlag != 1 || !list || R.ReqR == nullptr) return;
  const httpserver::Request& r = *R.ReqR;
  std::string text = corekit::Sprintf("[%s]请求参数\n", PrjHttpUtils::GetHttpClientAddr(r));
  text += corekit::Sprintf("url:%s\n", utils::MaskSecretText(URLText(r)));
  text += corekit::Sprintf("Method:%s\n", r.Method);
  text += HeaderLines(r.Header) + "\n" + MaskedBody(R.BodyBuf) + "\n";
  auto start = std::chrono::steady_clock::now();
  R.OnResponseFunc = [list, text = std::move(text), start](const httpserver::HeaderMap& h, std::string_view body) {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    const std::string entry =
        corekit::Sprintf("%s%s%s\n%s\n", text, corekit::Sprintf("响应(%d ms)\n", ms.count()), HeaderLines(h), MaskedBody(body));
    list->LogMsg("%s", entry);
    // Not every plugin has a page for the list: the log always shows it.
    plgbase::LogTypeText(plgbase::kLogInfo, "TRACE", corekit::ClipText(entry));
  };
}

void InnerHttp::FillHttpStatus(wrapper::SuperValue& st) const {
  st.SetKeyString("api-prefix", GetApiPrefix());
  st.SetKeyInt("trace-debug", TraceFlag.load());
  st.SetKeyBool("allow-cross", Http_allow_cross_access.load());
  st.SetKeyInt("handle-cnt", api_uri_map.Count());
}

}  // namespace plgnet
