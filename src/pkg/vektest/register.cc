/*
 * Sets the package up once per process: concurrent callers wait in call_once until the first has
 * finished, and the plugin type is registered last, when all it uses is ready.
 */
#include "pkg/vektest/register.h"

#include <mutex>

#include "corekit/factory/factory.h"
#include "pkg/vektest/plug_settings.h"
#include "pkg/vektest/sample_epoch.h"
#include "pkg/vektest/vek_test_plg.h"
#include "vek-plugs/converter/register.h"

namespace vektest {

void Register() {
  static std::once_flag once;
  std::call_once(once, [] {
    converter::Register();  // the converters of testConv
    SampleEpochFrames();
    DeclarePlugSettings();
    factory::RegisterCreateFunc("plgs.vektest", CreateVekTestPlgFunc);
  });
}

}  // namespace vektest
