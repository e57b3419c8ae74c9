/*
 * Declares the plugin's configuration keys with their types and defaults; the "aesiv" default
 * repeats kDefaultAesIV, so change both together.
 */
#include "pkg/VekEncryptMessage/plug_settings.h"

#include "hux/plg/plgbase/settings_decl.h"

namespace VekEncryptMessage {

void DeclarePlugSettings() {
  using plgbase::SettingForm;
  plgbase::DeclareSettings("plgs.vekencrypt.rtcmmsg", {
      {"msgshowlvl", "integer", "", ""},
      {"aesiv", "text", "0123456789abcdef", ""},
      {"subConf", "value", "", "", SettingForm::kConnText},
  });
}

}  // namespace VekEncryptMessage
