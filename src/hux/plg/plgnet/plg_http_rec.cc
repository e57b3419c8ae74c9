#include "hux/plg/plgnet/plg_http_rec.h"

#include <charconv>

namespace plgnet {

PlgHttpRec::PlgHttpRec(httpserver::ResponseWriter& w, httpserver::Request& r)
    : W(w), R(r), Query(r.URL.Query()), Req(wrapper::NewSVObject()) {}

void PlgHttpRec::CheckDecodeBody() {
  Body = R.ReadBody().first;
  std::string ct = R.Header.Get("Content-Type");
  if (ct.find("json") == std::string::npos && ct.find("text/plain") == std::string::npos) return;
  auto [v, err] = wrapper::NewSVFromBuf(Body);
  if (!err && v) Req = v;
}

std::string PlgHttpRec::QueryFirst(std::string_view key) const {
  auto it = Query.find(std::string(key));
  return it == Query.end() || it->second.empty() ? std::string() : it->second.front();
}

std::string PlgHttpRec::QryAsStringEx(std::string_view key, std::string_view def) const {
  if (Req && Req.IsObject() && Req.Exists(key)) return Req.StringByName(key, def);
  if (Query.count(std::string(key))) return QueryFirst(key);
  return std::string(def);
}

std::string PlgHttpRec::QryAsStringQueryFirst(std::string_view key, std::string_view def) const {
  if (Query.count(std::string(key))) return QueryFirst(key);
  if (Req && Req.IsObject() && Req.Exists(key)) return Req.StringByName(key, def);
  return std::string(def);
}

int64_t PlgHttpRec::QryAsInt(std::string_view key, int64_t def) const {
  std::string s = QryAsStringQueryFirst(key, "");
  int64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  return ec == std::errc() && p == s.data() + s.size() ? v : def;
}

void PlgHttpRec::ResponseBuf(std::string_view body, std::string_view contentType) {
  if (responded_) return;
  responded_ = true;
  if (!contentType.empty()) W.Header().Set("Content-Type", contentType);
  W.Write(body);
}

void PlgHttpRec::ResponseJSON(const wrapper::SuperValue& v) {
  ResponseBuf(v.AsJSONBytesEx(true, false), "application/json");
}

void PlgHttpRec::ResponseErr(int64_t code, std::string_view msg) {
  auto v = wrapper::NewSVObject();
  v.SetKeyInt("code", -1);
  v.SetKeyInt("errcode", code);
  v.SetKeyString("msg", msg);
  ResponseJSON(v);
}

void PlgHttpRec::ResponseCode0() { ResponseBuf(R"({"code":0})", "application/json"); }

void PlgHttpRec::ResponseError(std::string_view text, int status) {
  if (responded_) return;
  responded_ = true;
  httpserver::WriteError(W, text, status);
}

void PlgHttpRec::Close() { Req = wrapper::SuperValue(); }

void WriteHttpResult(PlgHttpRec& rec, const HttpResult& res) {
  if (res.err) {
    rec.ResponseErr(res.code, res.err.Error());
  } else if (const auto* v = std::any_cast<wrapper::SuperValue>(&res.value)) {
    rec.ResponseJSON(*v);
  }
}

void AllowCrossAccessSet(httpserver::ResponseWriter& w) {
  auto& h = w.Header();
  h.Set("Access-Control-Allow-Origin", "*");
  h.Set("Access-Control-Allow-Methods", "POST, GET, OPTIONS, PUT, DELETE");
  h.Set("Access-Control-Allow-Headers", "*");
}

}  // namespace plgnet
