// Registration of the message-11 key service "plgs.vekencrypt.rtcmmsg".
// Call once at package set-up; later calls do nothing.
#pragma once

namespace VekEncryptMessage {

void Register();

}  // namespace VekEncryptMessage
