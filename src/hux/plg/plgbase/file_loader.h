// "plg.fileloader": loads the plugin-list file named by the command-line
// option "config-file" at every configuration, and names it as the value
// "startup.config-file". Closing it closes none of the plugins it loaded.
#pragma once

#include <string>
#include <utility>

#include "hux/MyProj/wrapper/plugin_interfaces.h"
#include "hux/goutils/utils/flag_set.h"
#include "hux/plg/plgbase/plg_base.h"

namespace plgbase {

class PlgFileLoader : public PlgBase, public wrapper::IReloadConf {
 public:
  // The configuration is not read; a failing file is logged by the loader
  // and not passed on.
  corekit::Error ReloadConf(const wrapper::SuperValue& conf) override;
};

// The option "config-file", bound to file.
void DeclareFileLoaderOptions(utils::FlagSet& set, std::string& file);

// The creation function of "plg.fileloader"; assigns the plugin's number.
std::pair<std::any, corekit::Error> NewPlgFileLoader(const corekit::Args& args);

}  // namespace plgbase
