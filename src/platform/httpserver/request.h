// Request: one HTTP request as handlers see it. The server reads the whole
// body (up to its limit) before a handler runs; ReadBody hands it out once.
// A route whose handler streams bodies (Handler::StreamsBody) gets it
// instead while it arrives, through ReadBodySome. A request belongs to the
// one handler serving it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "corekit/error.h"
#include "platform/httpserver/header_map.h"
#include "platform/httpserver/url_path.h"

namespace httpserver {

// A body that arrives while its handler runs. Called from the handler's
// thread only.
class BodySource {
 public:
  virtual ~BodySource() = default;
  // Blocks for the next bytes and swaps them into *chunk (whose old
  // buffer the source may reuse); an empty chunk at the end; an error when
  // the peer left or the body broke off.
  virtual corekit::Error Next(std::string* chunk) = 0;
};

struct RequestURL {
  std::string Path;      // decoded
  std::string RawPath;   // the escaped form as received
  std::string RawQuery;  // without the "?"

  // RawPath while it still decodes to Path, else Path escaped.
  std::string EscapedPath() const;
  // The parsed query (ParseQuery).
  Values Query() const { return ParseQuery(RawQuery); }
};

// Splits a request target ("/p?q" or "http://host/p?q") into url (and the
// host of an absolute target into host); false for a malformed escape.
bool ParseRequestTarget(std::string_view target, RequestURL* url, std::string* host);

class Request {
 public:
  std::string Method = "GET";
  RequestURL URL;
  std::string RequestURI;  // the target as received
  std::string Proto = "HTTP/1.1";
  int ProtoMajor = 1;
  int ProtoMinor = 1;
  HeaderMap Header;        // without Host, which is in Host
  std::string Host;
  std::string RemoteAddr;  // "ip:port" of the peer socket
  int64_t ContentLength = 0;  // -1: not declared (chunked)
  bool TLS = false;

  // The body; later calls find it consumed and give the empty text. On a
  // streamed body it gathers the rest, however large.
  std::pair<std::string, corekit::Error> ReadBody();
  // The next piece of the body into *chunk; empty at the end. A body held
  // whole comes as one piece.
  corekit::Error ReadBodySome(std::string* chunk);
  void SetBody(std::string body) { body_ = std::move(body); }
  void SetBodySource(std::shared_ptr<BodySource> src) { source_ = std::move(src); }

 private:
  std::string body_;
  std::shared_ptr<BodySource> source_;
};

// A request as the server would pass it, for handlers called directly:
// HTTP/1.1, Host "localhost" (a name every listener answers to),
// RemoteAddr "192.0.2.1:1234", the body's size as ContentLength. A target
// that does not parse keeps its raw form as the path.
Request NewRequest(std::string_view method, std::string_view target, std::string body = "");

}  // namespace httpserver
