// "utils.app.ctrl": lets the plugin list change two process-wide settings
// at run time, the toolkit's debug mode and the worker limits of the
// default keyed workers. The settings outlive the plugin; a later
// configuration of any such plugin overwrites them. It keeps no state
// besides its base record. Thread rules of PlgBase.
#pragma once

#include <any>
#include <cstdint>
#include <utility>

#include "hux/MyProj/wrapper/plugin_interfaces.h"
#include "hux/goutils/utils/capabilities.h"
#include "hux/plg/plgbase/plg_base.h"

namespace plgutils {

class PlgAppCtrl : public plgbase::PlgBase, public wrapper::IReloadConf, public utils::IObjectNotify {
 public:
  // "debug-mode" and "workers", each only when present; never fails.
  corekit::Error ReloadConf(const wrapper::SuperValue& conf) override;
  // "work-max-n" and "work-min-n", each only when present. Raises the
  // toolkit's failure when the default workers cannot be made.
  void LoadWorkersConf(const wrapper::SuperValue& workers);
  // Kind 2 configures; the release leaves the settings as they are.
  std::pair<std::any, corekit::Error> OnObjectNotify(const std::any& sender, int64_t event,
                                                     const std::any& data) override;
};

}  // namespace plgutils
