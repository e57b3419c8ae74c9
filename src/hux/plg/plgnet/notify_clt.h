// The notification client "net.http.clt.notify": calls its URL until one
// call succeeds, and again whenever the URL it computes changes (file-name
// placeholders may put the date into it). The reply serves only its status
// page.
//
// Thread rules of PlgHttpPollBase. Create with make_shared.
#pragma once

#include <any>
#include <utility>

#include "hux/plg/plgnet/poll_clt_base.h"

namespace plgnet {

class PlgHttpCltNotify : public PlgHttpPollBase {
 public:
  void Request() override;
  // The status object with "last-url", whatever the request asks.
  HttpResult OnHttpStatus(PlgHttpRec& rec) override;

 protected:
  void reloadMore(const wrapper::SuperValue&, bool) override {}
};

}  // namespace plgnet
