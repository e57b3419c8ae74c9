// Publishing a directory through the shared router.
#pragma once

#include <cstdint>
#include <string>

namespace httpmux {

// Serves the directory under the prefix on the shared router: the prefix
// is cut from each path before the file server (httpfs) sees it, listings
// are allowed by listFiles, in HTML for listtype 0 else JSON. An empty
// prefix is refused ("[BUG]" on standard error); so is a prefix already
// routed, as Handle refuses it.
void StartHandleFileServ(const std::string& prefix, const std::string& dir, int64_t listtype, bool listFiles);

}  // namespace httpmux
