// InnerHttp: how a plugin publishes its own HTTP API on the shared router.
// Every uri goes under the configured "api-prefix"; the component keeps
// what it registered so that a prefix change moves the routes and Release
// removes them. JSON routes get a parsed request record, the cross-origin
// headers on request, and an optional request trace for the status page.
//
// The owner configures, registers and releases on its own threads;
// requests read each setting once. Make it with NewInnerHttp (routes hold
// it weakly) and Release it before dropping it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "corekit/error.h"
#include "corekit/object.h"
#include "hux/MyProj/PrjHttpUtils/http_rec.h"
#include "hux/MyProj/wrapper/super_value.h"
#include "hux/goutils/utils/cycle_list.h"
#include "hux/goutils/utils/sync_map_group.h"
#include "platform/httpserver/handler.h"

namespace plgnet {

using JSONApiFunc = std::function<void(PrjHttpUtils::HttpRec& rec)>;

class InnerHttp : public std::enable_shared_from_this<InnerHttp> {
 public:
  static constexpr int32_t kTraceMax = 1024;

  // Registers h at path for uri; a path already stored for uri is kept.
  // A route changes state unless reads says it only reads
  // (httpserver::Handler::ChangesState).
  void CheckRegisterApi(const std::string& uri, const std::string& path, httpserver::HandlerFunc h,
                        bool reads = false);
  // At the prefix plus uri (given a leading "/").
  void CheckRegisterApiURI(std::string uri, httpserver::HandlerFunc h, bool reads = false);
  // "OPTIONS" answers "succ"; other requests reach h with the body parsed.
  void CheckRegisterJSONApi(std::string uri, JSONApiFunc h, bool reads = false);
  void UnRegisterApi(std::string uri);
  // Removes every route; the stored paths stay.
  void Release();
  std::string GetApiPrefix() const;
  // "http-allow-cross-access", "trace-debug" and "api-prefix"; none of C
  // only makes the trace list. Never fails.
  corekit::Error ReloadConf(const wrapper::SuperValue& C);
  // Cross-origin headers and, with "trace-debug" 1, the trace of the
  // request and of the reply the record writes.
  void CheckInitial(PrjHttpUtils::HttpRec& R);
  void FillHttpStatus(wrapper::SuperValue& st) const;
  // None before the first ReloadConf.
  std::shared_ptr<utils::SyncCycleList> Tracelst() const;

  corekit::ObjectPtr ownerPlug;
  std::atomic<bool> UseSvCache{false};
  std::atomic<uint8_t> TraceFlag{0};
  std::atomic<bool> Http_allow_cross_access{false};

 private:
  void serveJSON(const JSONApiFunc& h, httpserver::ResponseWriter& w, httpserver::Request& r);
  void unHandleAll() const;

  utils::GSyncMapGroup api_uri_map;  // uri -> full path (std::string)
  mutable std::mutex mu_;
  std::string api_prefix;                            // guarded by mu_
  std::shared_ptr<utils::SyncCycleList> tracelst_;   // guarded by mu_
};

std::shared_ptr<InnerHttp> NewInnerHttp();

}  // namespace plgnet
