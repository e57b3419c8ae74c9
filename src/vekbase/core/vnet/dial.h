// Blocking TCP dialing on plain descriptors: direct, or through a SOCKS5
// proxy without authentication (RFC 1928, CONNECT).
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "corekit/error.h"

namespace vnet {

// (connected descriptor, none) or (-1, error).
std::pair<int, corekit::Error> DialTcp(std::string_view addr);
std::pair<int, corekit::Error> DialSocks5(std::string_view proxyAddr, std::string_view addr);

// The system's text of an errno value, lower-case first ("connection refused").
std::string ErrnoText(int err);

}  // namespace vnet
