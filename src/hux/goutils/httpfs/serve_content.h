// Serving one file's content: Last-Modified, the conditional headers of
// RFC 7232 (If-Match, If-Unmodified-Since, If-None-Match,
// If-Modified-Since, If-Range), byte ranges, the content type and the body.
// Runs on the handler's thread.
#pragma once

#include <string>

#include "corekit/time.h"
#include "hux/goutils/httpfs/file_system.h"
#include "platform/httpserver/handler.h"

namespace httpfs {

enum class Cond { kNone, kTrue, kFalse };

// If-Modified-Since against modtime for GET and HEAD.
Cond CheckIfModifiedSince(const httpserver::Request& r, const corekit::Time& modtime);

// 304: Content-Type, Content-Length and Content-Encoding dropped, and
// Last-Modified too when the reply has an ETag.
void WriteNotModified(httpserver::ResponseWriter& w);

// The whole reply for content of that name, time and size.
void ServeContent(httpserver::ResponseWriter& w, httpserver::Request& r, const std::string& name,
                  const corekit::Time& modtime, int64_t size, File& content);

}  // namespace httpfs
