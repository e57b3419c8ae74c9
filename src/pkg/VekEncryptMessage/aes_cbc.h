// AES in CBC mode with PKCS #7 padding, for the message-11 key frames.
// Stateless and thread-safe.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "corekit/error.h"

namespace VekEncryptMessage {

// The key (or initialisation vector) bytes of a text: 16, 24 or 32 bytes
// as they are; shorter ones padded with zero bytes to the next of those
// sizes (an empty text gives 16 zero bytes); longer ones cut to 32.
std::string CheckKeyOrIvAddSuffix(std::string_view text);
// Pads to a multiple of blockSize: n bytes of value n, n = blockSize -
// size % blockSize (a whole block when the size is a multiple).
std::string PKCS7Padding(std::string_view data, size_t blockSize);
// The ciphertext of data padded to the vector's 16 bytes; key of 16, 24
// or 32 bytes, iv of 16, else the error.
std::pair<std::string, corekit::Error> AesCBCEncrypt(std::string_view data, std::string_view key, std::string_view iv);
// The same as standard Base64 with "=" padding.
std::pair<std::string, corekit::Error> AesCBCEncryptBase64(std::string_view data, std::string_view key,
                                                           std::string_view iv);

}  // namespace VekEncryptMessage
