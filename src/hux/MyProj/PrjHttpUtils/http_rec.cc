/*
 * Sets up a request record and fills it on demand: the constructor runs Initial, the query is
 * parsed at the first URLQuery, and the body is read only when a handler asks for it. The
 * parameter getters look into Req but never decode it, so CheckDecodeBody has to come before any
 * lookup that should see the body. A null request counts as an empty query and no body.
 */
#include "hux/MyProj/PrjHttpUtils/http_rec.h"

#include "hux/MyProj/PrjHttpUtils/http_funcs.h"

namespace PrjHttpUtils {
namespace {

// Folds A to Z only, whatever the locale, so "Application/JSON" matches "json" below and other
// bytes stay as they are.
std::string AsciiLower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

}  // namespace

HttpRec::HttpRec(httpserver::ResponseWriter* w, httpserver::Request* r) : RespW(w), ReqR(r) { Initial(); }

std::unique_ptr<HttpRec> NewHttpRec(httpserver::ResponseWriter* w, httpserver::Request* r) {
  return std::make_unique<HttpRec>(w, r);
}

// A repeated call keeps the listener list and the reply object already there, but puts
// EncodeJSONEscape back to the package setting. A default-constructed record has neither object
// until this runs.
void HttpRec::Initial() {
  if (!BeforeRespLs) BeforeRespLs = std::make_shared<Dispatch>("");
  if (!Resp) Resp = wrapper::NewSVObject();
  EncodeJSONEscape = kDefaultEncodeJSONEscape;
  if (kAllowCrossAccess) AllowCrossAccessSet(RespW);
}

const httpserver::Values& HttpRec::URLQuery() {
  // Parsed once per record: later changes to ReqR or its URL are not seen, and the returned
  // reference stays good as long as the record.
  if (!urlQuery) urlQuery = ReqR ? ReqR->URL.Query() : httpserver::Values();
  return *urlQuery;
}

corekit::Error HttpRec::CheckReadBody() {
  if (!BodyBuf.empty() || ReqR == nullptr) return corekit::Error();
  auto [body, err] = ReqR->ReadBody();
  if (err) return err;
  BodyBuf = std::move(body);
  return corekit::Error();
}

corekit::Error HttpRec::DecodeRequestBodyAsJSONCache(bool pooled) {
  std::string body;
  if (ReqR) {
    auto [b, err] = ReqR->ReadBody();
    if (err) return err;
    body = std::move(b);
  }
  if (!body.empty()) {
    BodyBuf = std::move(body);
    auto [v, perr] = wrapper::NewSVFromBufCache(BodyBuf, pooled);
    // A parse failure is not reported to the caller: "not json" leaves Req as {} while BodyBuf
    // keeps the text.
    Req = perr || !v ? wrapper::NewSVObjectCache(pooled) : v;
  } else if (!Req) {
    Req = wrapper::NewSVObjectCache(pooled);
  }
  return corekit::Error();
}

corekit::Error HttpRec::CheckDecodeBody() {
  std::string ct = ReqR ? AsciiLower(ReqR->Header.Get("Content-Type")) : "";
  // Both checks run: a type naming both decodes twice, the second time
  // finding the body consumed.
  if (ct.find("json") != std::string::npos) DecodeRequestBodyAsJSON();
  if (ct.find("text/plain") != std::string::npos) DecodeRequestBodyAsJSON();
  // Covers form bodies, other types, empty bodies and failed reads, so callers can use Req without
  // testing it.
  if (!Req) Req = wrapper::NewSVObject();
  return corekit::Error();
}

int64_t HttpRec::GetContentLength() const { return ReqR ? ReqR->ContentLength : -1; }

std::string HttpRec::ClientAddr() const { return ReqR ? GetHttpClientAddr(*ReqR) : ""; }

void HttpRec::RangeURLParam(const std::function<bool(const std::string& key, const std::string& value)>& fn) {
  for (const auto& [k, vs] : URLQuery()) {
    if (vs.empty()) continue;
    if (!fn(k, vs.front())) return;
  }
}

void HttpRec::PackRequest2JSON(wrapper::SuperValue& target) {
  RangeURLParam([&](const std::string& k, const std::string& v) {
    target.SetKeyString(k, v);
    return true;
  });
  // Copied last so that the body wins: ?q=1&r=2 with {"q":"body"} packs to {"q":"body","r":"2"},
  // the query's 2 staying a text.
  if (Req) target.CopyFrom(Req);
}

std::pair<bool, std::any> HttpRec::FindEx(int64_t code, const corekit::Args& values) {
  // Calling an empty std::function would throw, so a missing hook answers false with an empty
  // value.
  if (!OnFindEx) return {false, std::any()};
  return OnFindEx(code, values);
}

std::pair<bool, std::any> HttpRec::ActionEx(int64_t code, const corekit::Args& values) {
  if (!OnActionEx) return {false, std::any()};
  return OnActionEx(code, values);
}

void HttpRec::AddAfterResponseListener(func_after_response fn) { afterResponseFunc.push_back(std::move(fn)); }

}  // namespace PrjHttpUtils
