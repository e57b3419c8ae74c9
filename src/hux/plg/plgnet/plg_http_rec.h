// The request record handed to plugin HTTP operations, and the plugin HTTP
// interfaces the control plugin probes. A record answers at most once.
// A record belongs to the one request thread serving it.
#pragma once

#include <any>
#include <cstdint>
#include <string>
#include <string_view>

#include "corekit/error.h"
#include "hux/MyProj/wrapper/super_value.h"
#include "platform/httpserver/handler.h"

namespace plgnet {

class PlgHttpRec {
 public:
  PlgHttpRec(httpserver::ResponseWriter& w, httpserver::Request& r);

  httpserver::ResponseWriter& W;
  httpserver::Request& R;
  httpserver::Values Query;
  wrapper::SuperValue Req;  // the parsed body; an empty object otherwise
  std::string Body;
  std::string PlugPath;
  std::string UriAction;

  // Parses a body whose content type names JSON or text.
  void CheckDecodeBody();
  // JSON body first, then the URL query.
  std::string QryAsStringEx(std::string_view key, std::string_view def) const;
  // URL query first, then the JSON body.
  std::string QryAsStringQueryFirst(std::string_view key, std::string_view def) const;
  int64_t QryAsInt(std::string_view key, int64_t def) const;
  std::string QueryFirst(std::string_view key) const;

  bool Responded() const { return responded_; }
  // Body with a content type (none: the server sniffs text).
  void ResponseBuf(std::string_view body, std::string_view contentType = "");
  // Compact JSON with non-ASCII escaped, "application/json".
  void ResponseJSON(const wrapper::SuperValue& v);
  // {"code":-1,"errcode":code,"msg":text}.
  void ResponseErr(int64_t code, std::string_view msg);
  void ResponseCode0();
  // Plain-text error reply with an HTTP status.
  void ResponseError(std::string_view text, int status);
  void Close();

 private:
  bool responded_ = false;
};

struct HttpResult {
  std::any value;
  int64_t code = 0;
  corekit::Error err;
};

class IHttpDo {
 public:
  virtual ~IHttpDo() = default;
  virtual HttpResult OnHttpDo(PlgHttpRec& rec) = 0;
};
class IHttpIndex {
 public:
  virtual ~IHttpIndex() = default;
  virtual HttpResult OnHttpIndex(PlgHttpRec& rec) = 0;
};
class IHttpReload {
 public:
  virtual ~IHttpReload() = default;
  virtual HttpResult OnHttpReload(PlgHttpRec& rec) = 0;
};
class IHttpStatus {
 public:
  virtual ~IHttpStatus() = default;
  virtual HttpResult OnHttpStatus(PlgHttpRec& rec) = 0;
};

// The operation rule: an error as the code -1 reply, a value tree as JSON,
// anything else answered by the operation itself.
void WriteHttpResult(PlgHttpRec& rec, const HttpResult& res);

// The cross-origin reply headers.
void AllowCrossAccessSet(httpserver::ResponseWriter& w);

}  // namespace plgnet
