// HttpRec: the per-request record every handler reads its request through
// and answers once through. It parses the URL query and the JSON body on
// demand, looks parameters up in both (texts: the body by "." path first,
// then the query; numbers and times: the query first), keeps the reply
// object Resp that handlers fill, and writes a once-only reply claimed by
// a compare-and-swap, with the veto, listener and after-reply hooks
// around the write.
//
// A record belongs to the thread serving its request; only the claim is
// safe between threads (two threads answering give one reply).
#pragma once

#include <any>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corekit/args.h"
#include "corekit/error.h"
#include "corekit/time.h"
#include "hux/MyProj/PrjHttpUtils/dispatch.h"
#include "hux/MyProj/wrapper/super_value.h"
#include "hux/goutils/utils/cycle_list.h"
#include "platform/httpserver/handler.h"

namespace PrjHttpUtils {

// Package settings read by every Initial; nothing changes them.
inline constexpr bool kDefaultEncodeJSONEscape = true;
inline constexpr bool kAllowCrossAccess = false;

// An after-reply listener: the reply's headers and the written body.
using func_after_response = std::function<void(const httpserver::HeaderMap& header, std::string_view body)>;
using ExFunc = std::function<std::pair<bool, std::any>(int64_t code, const corekit::Args& values)>;

class HttpRec {
 public:
  HttpRec() = default;
  // Sets RespW and ReqR, then Initial.
  HttpRec(httpserver::ResponseWriter* w, httpserver::Request* r);
  virtual ~HttpRec() = default;
  HttpRec(const HttpRec&) = delete;
  HttpRec& operator=(const HttpRec&) = delete;

  // The listener list, an empty reply object and the package settings.
  void Initial();

  // --- request side ---
  const httpserver::Values& URLQuery();
  // Reads the body into BodyBuf unless it holds one already.
  corekit::Error CheckReadBody();
  // Reads the body; a non-empty one goes to BodyBuf and is parsed into a
  // new Req (an empty object when it is not JSON); an empty one leaves Req
  // as it is, or makes it an empty object.
  corekit::Error DecodeRequestBodyAsJSONCache(bool pooled);
  corekit::Error DecodeRequestBodyAsJSON() { return DecodeRequestBodyAsJSONCache(false); }
  // Decodes a body typed as JSON or text/plain (form bodies are not
  // parameters); Req exists afterwards. Never fails.
  corekit::Error CheckDecodeBody();
  int64_t GetContentLength() const;
  // For display and logs only (see GetHttpClientAddr).
  std::string ClientAddr() const;
  // Each query key with its first value until fn returns false.
  void RangeURLParam(const std::function<bool(const std::string& key, const std::string& value)>& fn);
  // The query's first values as texts, then Req's members over them.
  void PackRequest2JSON(wrapper::SuperValue& target);
  std::pair<bool, std::any> FindEx(int64_t code, const corekit::Args& values);
  std::pair<bool, std::any> ActionEx(int64_t code, const corekit::Args& values);
  // Merges key/value pairs into Resp.
  template <class... T>
  HttpRec& SetValues(T&&... kvs) {
    Resp.SetKeyValues(corekit::MakeArgs(std::forward<T>(kvs)...));
    return *this;
  }
  void AddAfterResponseListener(func_after_response fn);

  // --- parameters ---
  std::string QryAsStringEx(const std::string& name, std::string_view def, bool remove);
  std::string QryAsString(const std::string& name, std::string_view def) { return QryAsStringEx(name, def, false); }
  std::string StringByName(const std::string& name, std::string_view def) { return QryAsStringEx(name, def, false); }
  int64_t QryAsInt(const std::string& name, int64_t def);
  int64_t IntByName(const std::string& name, int64_t def) { return QryAsInt(name, def); }
  int64_t QryAsInt64(const std::string& name, int64_t def);
  double QryAsFloat64(const std::string& name, double def);
  corekit::Time QryAsDateTime(const std::string& name, const corekit::Time& def);
  bool QryAsBool(const std::string& name, bool def);

  // --- replies ---
  // Once-only: the bytes as they are, as text unless the handler named
  // another Content-Type (a reply built from data is never a page).
  void ResponseBuf(std::string_view bytes);
  void ResponseText(std::string_view text) { ResponseBuf(text); }
  // Once-only: JSON text already built.
  void ResponseJSONBuf(std::string_view json);
  // Once-only: a page the caller's own code built, as HTML.
  void ResponsePage(std::string_view html);
  // Pieces of a reply before any once-only reply; nothing once claimed.
  // Text, as ResponseBuf.
  void WriteText(std::string_view text);
  // Once-only: Resp as JSON.
  void ResponseAsJSON();
  void CheckResponseAsJson() { ResponseAsJSON(); }
  // Once-only. One value: a tree as JSON, a text or bytes as they are, any
  // other value nothing; else key/value pairs merged into Resp, which is
  // written.
  void ResponseJSONValues(const corekit::Args& values);
  template <class... T>
    requires(sizeof...(T) != 1 || !(std::is_same_v<std::remove_cvref_t<T>, corekit::Args> && ...))
  void ResponseJSONValues(T&&... values) {
    ResponseJSONValues(corekit::MakeArgs(std::forward<T>(values)...));
  }
  // "code" and "msg" into Resp, written once; nothing without a writer.
  void ResponseCodeAndMsg(int64_t code, std::string_view msg);
  // The tree as JSON, claiming nothing: it writes also after another reply.
  void ResponseAJSON(const wrapper::SuperValue& v);

  // --- message-list pages (html_pages.cc) ---
  void ResponseSyncList(utils::SyncCycleList& list, std::string_view filter);
  void ResponseSyncListN(utils::SyncCycleList& list, std::string_view filter, int64_t n);
  // By the parameters "clean", "configmax", "searchval" and "n" (100).
  void ResponseSyncListNEx(utils::SyncCycleList& list);

  std::atomic<int32_t> RespFlag{0};  // 0, then 1 once a reply has claimed the record
  httpserver::ResponseWriter* RespW = nullptr;
  httpserver::Request* ReqR = nullptr;
  wrapper::SuperValue Req;   // none until a body is decoded
  wrapper::SuperValue Resp;  // the reply object
  std::string BodyBuf;
  bool EncodeJSONEscape = kDefaultEncodeJSONEscape;
  std::any TagData;
  std::function<bool(int64_t)> OnAction;
  std::function<bool()> BeforeResponse;
  std::function<void()> AfterResponse;
  func_after_response OnResponseFunc;
  std::function<bool(HttpRec& rec)> OnBeforeResponseFunc;  // false vetoes the write
  std::shared_ptr<Dispatch> BeforeRespLs;
  ExFunc OnActionEx;
  ExFunc OnFindEx;

 private:
  bool claim();
  void nameType(std::string_view type, bool handlerMayName);
  void replyAs(std::string_view bytes, std::string_view type, bool handlerMayName);
  // Writes one reply with the hooks: the tree as JSON (Content-Type set
  // first) or else the raw bytes. payload makes what the before-reply
  // listeners get, only when there are any.
  void writeWithHooks(const wrapper::SuperValue* tree, std::string_view raw,
                      const std::function<std::any()>& payload);
  std::string queryValue(const std::string& name);
  std::string jsonText(const wrapper::SuperValue& v) const { return v.AsJSONBytes(EncodeJSONEscape); }

  std::optional<httpserver::Values> urlQuery;
  std::vector<func_after_response> afterResponseFunc;
};

std::unique_ptr<HttpRec> NewHttpRec(httpserver::ResponseWriter* w, httpserver::Request* r);

}  // namespace PrjHttpUtils
