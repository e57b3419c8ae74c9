#include "hux/plg/wredis/register.h"

#include "corekit/factory/factory.h"
#include "hux/plg/wredis/plg_ex_redis.h"
#include "hux/plg/wredis/plug_settings.h"
#include "hux/plg/wredis/redis_pub_plg.h"
#include "hux/plg/wredis/redis_sub_plg.h"
#include "hux/plg/wredis/redis_test_plg.h"

namespace wredis {

void Register() {
  DeclarePlugSettings();
  factory::RegisterCreateFunc("wredis.ex", CreatePlgExRedisFunc);
  factory::RegisterCreateFunc("wredis.test", CreatePlgRedisTestFunc);
  factory::RegisterCreateFunc("wredis.sub", CreateRedisSubPlgFunc);
  factory::RegisterCreateFunc("wredis.pub", CreateRedisPubPlgFunc);
}

}  // namespace wredis
