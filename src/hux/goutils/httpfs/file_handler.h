// FileHandler: serves a directory tree over HTTP: whole files and byte
// ranges with conditional requests (serve_content.h), redirects to the
// canonical form of a path, index.html in place of a listing, and listings
// in HTML or JSON (dir_list.h). Not changed once set up, so one handler
// serves any number of requests at once.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "hux/goutils/httpfs/file_system.h"
#include "platform/httpserver/handler.h"

namespace httpfs {

// A gate run first: false means it has answered and nothing more happens.
using handfun = std::function<bool(httpserver::ResponseWriter& w, httpserver::Request& r)>;

class FileHandler : public httpserver::Handler {
 public:
  int64_t listtype = 0;  // 0: HTML listings, else JSON
  bool ListFiles = true;
  std::shared_ptr<FileSystem> Root;
  handfun OnAcceptRequest;

  void ServeHTTP(httpserver::ResponseWriter& w, httpserver::Request& r) override;

 private:
  void serveFile(httpserver::ResponseWriter& w, httpserver::Request& r, const std::string& name);
  void listDir(httpserver::ResponseWriter& w, const std::string& name, File& dir);
};

// Listings on, no gate.
std::shared_ptr<FileHandler> FileServer(std::shared_ptr<FileSystem> root, int64_t listtype);

}  // namespace httpfs
