#include "hux/MyProj/PrjHttpClt/http_clt.h"

#include "corekit/format.h"
#include "corekit/text_filter.h"
#include "hux/goutils/whttp/http_client.h"

namespace PrjHttpClt {
namespace {

// The reply, with the failures every helper shares: the transport error,
// 404 and 503 by their status text, and a failed body read.
std::pair<whttp::Response, corekit::Error> Call(const whttp::Request& req) {
  auto [resp, err] = whttp::SharedHttpClient().Do(req);
  if (resp.StatusCode == 404 || resp.StatusCode == 503) return {whttp::Response(), corekit::NewError(resp.Status)};
  return {std::move(resp), err};
}

whttp::Request PostOf(const std::string& url, std::string_view json) {
  whttp::Request req;
  req.Method = "POST";
  req.URL = url;
  req.Header.emplace_back("Content-Type", "application/json");
  req.Body = std::string(json);
  return req;
}

bool Refused(const wrapper::SuperValue& v) { return v.AsInt64("code", 0) == -1; }

}  // namespace

void SetupPackage() { whttp::DefaultHttpClient(); }

std::pair<std::string, corekit::Error> GetUrl(const std::string& url) {
  whttp::Request req;
  req.URL = url;
  auto [resp, err] = Call(req);
  return {std::move(resp.Body), err};
}

std::pair<wrapper::SuperValue, corekit::Error> GetUrlAsJSON(const std::string& url) {
  auto [body, err] = GetUrl(url);
  if (err) return {wrapper::SuperValue(), err};
  std::string cleaned = corekit::DelNonChineseCharEx(body, ' ');
  auto [v, perr] = wrapper::NewSVFromBufCache(cleaned, false);
  if (perr) return {wrapper::SuperValue(), perr};
  if (Refused(v)) return {v, corekit::NewError(v.StringByName("msg", ""))};
  return {v, corekit::Error()};
}

std::pair<wrapper::SuperValue, corekit::Error> PostJsonEx(const std::string& url, std::string_view json) {
  auto [resp, err] = Call(PostOf(url, json));
  if (err) return {wrapper::SuperValue(), err};
  if (resp.Body.empty()) return {wrapper::SuperValue(), corekit::NewError("响应数据为空")};
  auto [v, perr] = wrapper::NewSVFromBufCache(resp.Body, false);
  if (perr) return {wrapper::SuperValue(), corekit::Errorf("解析响应数据:%s, 出现异常:%s", resp.Body, perr.Error())};
  if (!Refused(v)) return {v, corekit::Error()};
  std::string msg = v.StringByName("msg", "");
  if (msg.empty()) return {v, corekit::Errorf("提取不到错误信息:%s", v.String())};
  return {v, corekit::NewError(msg)};
}

std::pair<wrapper::SuperValue, corekit::Error> PostJsonEx2(const std::string& url, std::string_view json) {
  auto [resp, err] = Call(PostOf(url, json));
  if (err) return {wrapper::SuperValue(), err};
  return wrapper::NewSVFromBufCache(resp.Body, true);
}

}  // namespace PrjHttpClt
