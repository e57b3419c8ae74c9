/*
 * Declares the plugin's settings and registers its create function, once per process.
 */
#include "pkg/authredis/register.h"

#include <mutex>

#include "corekit/factory/factory.h"
#include "pkg/authredis/auth_plg.h"
#include "pkg/authredis/plug_settings.h"

namespace authredis {

void Register() {
  static std::once_flag once;
  // Concurrent callers wait here until both steps are done.
  std::call_once(once, [] {
    DeclarePlugSettings();
    factory::RegisterCreateFunc("corsauth.redis", CreateVrsAuthRedisPlgFunc);
  });
}

}  // namespace authredis
