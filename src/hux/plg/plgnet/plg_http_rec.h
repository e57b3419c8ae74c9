// The request record handed to plugin HTTP operations (the toolkit record
// with the path parts of the "/plug/" pages and an optional table access
// object), and the plugin HTTP interfaces the control plugin probes. A
// record answers at most once and belongs to the one request thread
// serving it.
#pragma once

#include <any>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "corekit/error.h"
#include "hux/MyProj/PrjDBUtils/dao_helper.h"
#include "hux/MyProj/PrjHttpUtils/http_rec.h"
#include "hux/goutils/utils/cycle_list.h"
#include "platform/httpserver/handler.h"

namespace plgnet {

class PlgHttpRec : public PrjHttpUtils::HttpRec {
 public:
  // Initialised, JSON replies escaping non-ASCII, no cross-origin headers.
  PlgHttpRec(httpserver::ResponseWriter* w, httpserver::Request* r);

  // Claims the once-only reply for a page written straight to RespW;
  // false when another reply claimed the record first.
  bool ClaimReply();
  // Plain-text error reply with an HTTP status, once.
  void ResponseError(std::string_view text, int status);
  // Closes DAO when set and drops it, Req and Resp.
  void Close();
  // The toolkit's message-list page, noting the list in AnsweredList so
  // that an in-process caller can find where a plugin keeps its messages.
  void ResponseSyncListNEx(utils::SyncCycleList& list);

  std::string PlugPath;   // the path after the plugin id on "/plug/" pages
  std::string UriAction;  // the action word of "/plug/" pages, as written
  PrjDBUtils::DAOHelperPtr DAO;
  utils::SyncCycleList* AnsweredList = nullptr;  // the list's owner keeps it
};

std::unique_ptr<PlgHttpRec> NewPlgHttpRec(httpserver::ResponseWriter* w, httpserver::Request* r);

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

// The operation rule: an error as {"code":-1,"errcode":..,"msg":..}, a
// value tree as compact escaped JSON, anything else answered by the
// operation itself.
void WriteHttpResult(PlgHttpRec& rec, const HttpResult& res);

}  // namespace plgnet
