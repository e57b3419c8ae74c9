// PlgDBRequest: the request record of the named-resource routes: the
// plugin record with the statement trace of the request, the request trace
// of the plugin's debug mode, and the request's hooks (empty unless code
// that drives the plugin sets them). Made per request by
// PlgDBBase::NewPlgDBRequest; used by the request thread and, for a queued
// write, by the queue's worker, which is why it is shared.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "corekit/args.h"
#include "corekit/error.h"
#include "hux/plg/plgdb/db_params.h"
#include "hux/plg/plgnet/plg_http_rec.h"

namespace plgdb {

class PlgDBRequest : public plgnet::PlgHttpRec {
 public:
  PlgDBRequest(httpserver::ResponseWriter* w, httpserver::Request* r);

  // The write data: the body's "data" member, else the whole body, with
  // the query's "data." parameters copied into it as texts.
  wrapper::SuperValue GetUpData();
  // The args: the body's "args" member (made when missing; without one
  // and when wholeBody, the body itself), with the query's "args."
  // parameters copied into it as texts.
  wrapper::SuperValue GetArgs(bool wholeBody);
  // A value read from the body first (even when empty), else the query;
  // removed from the body.
  std::string TakeValue(const std::string& name);
  // Appends one statement to the trace when level is 1.
  void OnAfterExecSQL(int64_t level, std::string_view sql, const corekit::Error& err, const corekit::Args& args);
  wrapper::SuperValue DoResConfig(const wrapper::SuperValue& conf) const;
  std::string GetURLString() const;

  std::string TracesqlBuilder;
  ParamLookup OnGetParamValFunc;
  std::function<wrapper::SuperValue(const wrapper::SuperValue& conf)> OnResConfig;
  std::function<bool(PlgDBUpdateParam& p)> BeforeUpdate;
  std::function<bool(PlgDBQryParam& p)> BeforeQryRequestFunc;
  std::function<bool(PlgDBRequest& rec)> OnDBBeforeResponseFunc;
  std::function<void(PlgDBUpdateParam& p, PrjDBUtils::DaoUpdateRecord& up)> AfterUpdate;

  std::chrono::steady_clock::time_point made = std::chrono::steady_clock::now();
  std::string requestTrace;  // the debug-mode trace, "" when off
};
using PlgDBRequestPtr = std::shared_ptr<PlgDBRequest>;

// The bare record: reply object, JSON escaping on, the body read and
// parsed into Req (an empty object when empty or not JSON), and the
// before-reply hook asking OnDBBeforeResponseFunc.
PlgDBRequestPtr NewPlgDBRequest(httpserver::ResponseWriter* w, httpserver::Request* r);

// The request trace's head: client address, URL, method, headers
// (credentials masked), an empty line and the body (secrets masked).
std::string RequestTraceHead(PlgDBRequest& rec);
// What follows once the reply is written: the elapsed time, the reply
// headers, an empty line and the reply body (secrets masked).
std::string RequestTraceTail(PlgDBRequest& rec, const httpserver::HeaderMap& h, std::string_view body);

}  // namespace plgdb
