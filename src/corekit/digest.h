// Message digests as hexadecimal text. Thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace corekit {

// The MD5 digest of buf as 32 lowercase hexadecimal digits.
std::string MD5Buf(std::string_view buf);

}  // namespace corekit
