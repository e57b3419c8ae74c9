/*
 * Declares the settings of the plugin as one joined list: its own entries first, then the shared
 * HTTP API settings, then the URLs and the local file.
 */
#include "pkg/authredis/plug_settings.h"

#include "hux/plg/plgbase/settings_decl.h"
#include "hux/plg/plgnet/plug_settings.h"

namespace authredis {

void DeclarePlugSettings() {
  using plgbase::SettingForm;
  // The name is the one Register gives the factory, so both must change together.
  plgbase::DeclareSettings("corsauth.redis", plgbase::Joined({
      {
          {"active-expflag", "integer", "0", ""},
          {"msgshowlvl", "integer", "1", ""},
          {"redisKeyPrefix", "text", "", ""},
          {"localCacheLive", "text", "", ""},
          {"reloadFirstTime", "text", "2020-01-01 00:00:00", ""},
          {"redisConf", "text", "", ""},
          {"notifyPub", "value", "", "", SettingForm::kConnText},
      },
      plgnet::HttpApiSettings(),
      {
          {"activeUrl", "text", "", ""},
          {"bindUrl", "text", "", ""},
          {"reloadUrl", "text", "", ""},
          {"localFile", "text", "", ""},
      },
  }));
}

}  // namespace authredis
