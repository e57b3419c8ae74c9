// GET helpers on the shared client (http_client.h). Thread-safe.
#pragma once

#include <string>
#include <utility>

#include "corekit/error.h"

namespace whttp {

// The body of a 200, 307 or 308 reply (with the read error and the bytes
// read so far when reading fails). Any other status fails with "%d %s"
// (code, body), or the status text when the body is empty.
std::pair<std::string, corekit::Error> HttpGet(const std::string& url);

// The body whatever the status.
std::pair<std::string, corekit::Error> DefaultHttpGetRespBuf(const std::string& url);

}  // namespace whttp
