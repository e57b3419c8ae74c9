#include "hux/plg/plgnet/cross_access.h"

#include "corekit/text_convert.h"

namespace plgnet {

void CrossAccess::ReloadConf(const wrapper::SuperValue& conf) {
  if (conf.Exists("http-allow-cross-access")) {
    open_->store(corekit::TryStrToBool(conf.StringByName("http-allow-cross-access", ""), false));
  }
}

std::shared_ptr<httpserver::Handler> CrossAccess::Wrap(std::shared_ptr<httpserver::Handler> h) const {
  return httpserver::OpenToOtherSitesWhen(std::move(h), [open = open_] { return open->load(); });
}

}  // namespace plgnet
