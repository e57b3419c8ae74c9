/*
 * Builds a file server for one directory and routes it on the shared router, which must already
 * exist, since Handle adds nothing before CheckDefaultHttpServeMux has run.
 */
#include "hux/goutils/httpmux/file_serv.h"

#include <cstdio>

#include "hux/goutils/httpfs/file_handler.h"
#include "hux/goutils/httpmux/serve_mux.h"

namespace httpmux {

void StartHandleFileServ(const std::string& prefix, const std::string& dir, int64_t listtype, bool listFiles) {
  if (prefix.empty()) {
    std::fprintf(stderr, "[BUG]StartHandleFileServ: empty prefix for %s\n", dir.c_str());
    return;
  }
  auto fs = httpfs::FileServer(httpfs::Dir(dir), listtype);
  fs->ListFiles = listFiles;
  fs->OnAcceptRequest = [](ResponseWriter&, Request&) { return true; };
  // Paths below the prefix are routed only if it ends in "/"; otherwise just the exact path
  // matches.
  Handle(prefix, httpserver::StripPrefix(prefix, fs));
}

}  // namespace httpmux
