// "plg.request.impl.ex": the calling side of a request link. DoRequest
// sends the caller's value tree as a request through the plugin of
// "req-plg" (on its task topic) and waits for the answer of the same
// "__request_uuid" from the plugin of "resp-plg" (subscribed on its
// "topic"). Configuration:
//   {"req-plg": exchange handle settings, "resp-plg": exchange handle
//    settings with the answer "topic"}
// An absent member resets its handle.
//
// DoRequest may be called from any thread and blocks it up to its timeout;
// answers arrive on the response plugin's delivery thread.
#pragma once

#include <any>
#include <memory>
#include <utility>

#include "hux/goutils/utils/subscribe_center_caps.h"
#include "hux/plg/plgbase/request_ex_base.h"

namespace plgbase {

class RequestImplExPlg : public RequestExBase, public utils::IRequestIntf {
 public:
  // Without a value nothing happens; never fails.
  corekit::Error ReloadConf(const wrapper::SuperValue& conf) override;
  // (value tree changed in place to carry "__request_uuid", timeout in
  // seconds, 30 when absent) -> the answer without "__request_uuid", or an
  // error value: "非法的参数", "等待响应超时", "获取的SESSION为空，UUID必须唯一".
  // A failure answer arrives as an object with "__resp_raw_err".
  std::any DoRequest(const corekit::Args& args) override;

 private:
  void onAnswer(const std::any& data);
};

// The creation function of "plg.request.impl.ex"; a text first argument is
// the plugin id.
std::pair<std::any, corekit::Error> NewRequestImplExPlg(const corekit::Args& args);

}  // namespace plgbase
