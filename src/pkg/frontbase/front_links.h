// FrontLinks: what an NTRIP front end binds besides its engine: the
// plugins it names by id ("vrsHeight", "itrf", "region", "auth"), the
// binding of the account notices ("authNotify": a kick-out cuts its
// rover at once, the rest is dropped) and the trace publisher
// ("tracePub"). Used under the owner's reload lock; the handles are made
// by the first Reload and rebind only when their settings change.
#pragma once

#include <memory>
#include <string>

#include "hux/MyProj/wrapper/super_value.h"
#include "hux/plg/plgbase/inner_plug.h"
#include "vek-plugs/sp/sputils/sp_base_pub.h"
#include "vek-plugs/sp/sputils/sp_base_sub.h"

namespace frontbase {

struct FrontLinks {
  plgbase::InnerPlug vrsHtPlg, itrfPlg, regionPlg, authPlg;
  std::shared_ptr<sputils::SpBaseSub> authSub;
  std::shared_ptr<sputils::SpBasePub> tracePub;

  // id prefixes the handles' session ids.
  void Reload(const wrapper::SuperValue& conf, const std::string& id);
  void Close();
  // "vrsHeight", "regionPlg", "itrfPlg" of a status object.
  void Status(wrapper::SuperValue& st);
};

}  // namespace frontbase
