// "dbs.handle.redirect": hands the request's value tree, merged with a
// template, to another plugin's request operation and replies its answer.
// The request's wait ("?timeout=" seconds, 10 when absent) is bounded by
// the handler's "max-timeout-secs" (60).
#pragma once

#include <mutex>

#include "vek-plugs/dbs/handle_base.h"

namespace dbs {

class DbsHandle_Redirect : public DbsHandleObject {
 public:
  std::any Execute(const corekit::Args& args) override;
  std::any ReloadConf(const corekit::Args& args) override;
  corekit::Error Close() override;

 private:
  plgbase::InnerPlug redirectPlg;
  std::mutex mu_;
  wrapper::SuperValue request_templ;  // guarded by mu_
  int64_t maxTimeout = 60;            // guarded by mu_
};

}  // namespace dbs
