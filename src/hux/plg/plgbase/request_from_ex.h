// "plg.request.from.ex": the serving side of a request link. Requests
// arrive through the plugin of "req-plg" (subscribed on its "topic"); each
// runs as a task of the default keyed workers under its request id, calls
// DoRequest of the local plugin "impl-plg" with the request (without
// "__request_uuid") and sends the answer, or {"__resp_raw_err": error
// text}, with the request's "__request_uuid" through the plugin of
// "resp-plg" on its task topic. Configuration:
//   {"req-plg": exchange handle settings with the request "topic",
//    "resp-plg": exchange handle settings, "impl-plg": plugin id}
//
// Requests arrive on the request plugin's delivery thread and return at
// once; requests run in parallel with each other.
#pragma once

#include <any>
#include <memory>
#include <string>
#include <utility>

#include "hux/plg/plgbase/inner_plug.h"
#include "hux/plg/plgbase/request_ex_base.h"

namespace plgbase {

class RequestFromExPlg : public RequestExBase {
 public:
  // Without a value nothing happens; never fails.
  corekit::Error ReloadConf(const wrapper::SuperValue& conf) override;
  // Also lets the implementing plugin go; requests still queued end
  // without an answer.
  corekit::Error Close() override;

 private:
  void onRequest(const std::any& data);
  void serve(const std::string& id, wrapper::SuperValue req);

  std::shared_ptr<InnerPlug> implPlg = std::make_shared<InnerPlug>();
};

// The creation function of "plg.request.from.ex"; a text first argument is
// the plugin id.
std::pair<std::any, corekit::Error> NewRequestFromExPlg(const corekit::Args& args);

}  // namespace plgbase
