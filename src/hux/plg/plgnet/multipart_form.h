// Reading a "multipart/form-data" request body: the text fields and the
// file parts of each field name, in the order sent. The server has read
// the whole body (within its body limit) before a handler runs, so the
// parts are held in memory. Thread-safe (no state).
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corekit/error.h"
#include "platform/httpserver/header_map.h"

namespace plgnet {

struct FormFile {
  std::string FileName;  // as sent, path elements included
  httpserver::HeaderMap Header;
  std::string Content;
};

struct MultipartForm {
  // Parts without a file name.
  std::map<std::string, std::vector<std::string>> Value;
  // Parts with a file name.
  std::map<std::string, std::vector<FormFile>> File;
};

// The body of a request whose Content-Type is contentType. Errors:
// "request Content-Type isn't multipart/form-data", "no multipart boundary
// param in Content-Type", "multipart: ..." for a body that breaks the
// framing.
std::pair<MultipartForm, corekit::Error> ParseMultipartForm(std::string_view contentType, std::string_view body);

}  // namespace plgnet
