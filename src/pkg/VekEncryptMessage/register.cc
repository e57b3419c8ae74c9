/*
 * Declares the settings and registers the create function under one once flag, so repeated or
 * concurrent calls have no further effect.
 */
#include "pkg/VekEncryptMessage/register.h"

#include <mutex>

#include "corekit/factory/factory.h"
#include "pkg/VekEncryptMessage/encrypt_message_plg.h"
#include "pkg/VekEncryptMessage/plug_settings.h"

namespace VekEncryptMessage {

void Register() {
  static std::once_flag once;
  std::call_once(once, [] {
    DeclarePlugSettings();
    factory::RegisterCreateFunc("plgs.vekencrypt.rtcmmsg", CreateVekEncryptMessagePlgFunc);
  });
}

}  // namespace VekEncryptMessage
