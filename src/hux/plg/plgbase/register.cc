/*
 * Runs the package set-up and the registration of its plugin types once per process. Register goes
 * through SetupPackage itself, so the two may be called in either order.
 */
#include "hux/plg/plgbase/register.h"

#include <memory>
#include <mutex>
#include <string>

#include "corekit/factory/factory.h"
#include "hux/MyProj/wrapper/package_setup.h"
#include "hux/goutils/utils/package_setup.h"
#include "hux/plg/plgbase/change_history.h"
#include "hux/plg/plgbase/file_loader.h"
#include "hux/plg/plgbase/flag_parse.h"
#include "hux/plg/plgbase/hello_plg.h"
#include "hux/plg/plgbase/plug_settings.h"
#include "hux/plg/plgbase/plugs_register.h"
#include "hux/plg/plgbase/process_texts.h"
#include "hux/plg/plgbase/registry.h"

namespace plgbase {

void SetupPackage() {
  static std::once_flag once;
  std::call_once(once, [] {
    utils::SetupPackage();
    wrapper::SetupPackage();
    PlugsGroup();
    PlgChangedList();
    RegisterProcessVars();
    PlgLoadWarningList();
  });
}

void Register() {
  // A flag separate from the one in SetupPackage, which is called inside this call_once: entering
  // call_once again on the same flag would deadlock.
  static std::once_flag once;
  std::call_once(once, [] {
    SetupPackage();
    DeclarePlugSettings();
    factory::RegisterCreateFunc("plg.hello", NewHelloPlg);
    factory::RegisterCreateFunc("plg.fileloader", NewPlgFileLoader);
    // The options are declared on a reference to this text, so the closure shares its ownership
    // and keeps it alive as long as the callback is stored.
    AddOptions("plg.fileloader", [file = std::make_shared<std::string>()](utils::FlagSet& set) {
      DeclareFileLoaderOptions(set, *file);
    });
    RegisterRequestPlugs();
    RegisterNodePlugs();
  });
}

}  // namespace plgbase
