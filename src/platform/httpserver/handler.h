// The handler contract: a ResponseWriter to answer through and the request,
// and the reply helpers every handler shares (error replies, redirects).
//
// A reply's headers may be changed until the first body byte or
// WriteHeader; the status is 200 unless set; a reply without a
// Content-Type gets one sniffed from its first bytes (sniff.h).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <utility>

#include "corekit/error.h"
#include "platform/httpserver/header_map.h"
#include "platform/httpserver/request.h"

namespace httpserver {

class ResponseWriter {
 public:
  virtual ~ResponseWriter() = default;
  // The reply's headers; changes after the head has gone out are ignored.
  virtual HeaderMap& Header() = 0;
  // Sends the head with this status; later calls are ignored.
  virtual void WriteHeader(int statusCode) = 0;
  // Body bytes, after the head (WriteHeader(200) first when needed).
  virtual std::pair<int64_t, corekit::Error> Write(std::string_view data) = 0;
};

class Handler {
 public:
  virtual ~Handler() = default;
  virtual void ServeHTTP(ResponseWriter& w, Request& r) = 0;
  // Asked on the I/O thread once the head (r without body) is read: true
  // runs ServeHTTP at once and hands the body over as it arrives, with no
  // body limit of the server; the handler bounds it itself. Must not block.
  virtual bool StreamsBody(const Request& r) const {
    (void)r;
    return false;
  }
  // Asked on the I/O thread once the request is read whole: true runs
  // ServeHTTP right there instead of on the handler pool, which saves two
  // thread hand-overs. Only for handlers that never block (no database,
  // no outbound call, no lock held for long): while one runs, every
  // connection of its I/O thread waits. Its reply is held whole until it
  // returns. A request whose body streams always goes to the pool.
  virtual bool NeverBlocks(const Request& r) const {
    (void)r;
    return false;
  }
  // Whether a request sent by a page of another site may change state
  // here: only where the owner opened its API to other sites. Must not
  // block.
  virtual bool OpenToOtherSites(const Request& r) const {
    (void)r;
    return false;
  }
  // Whether serving r may change anything (write, log in or out, bind,
  // reload, upgrade), whatever its method: such a request from a page of
  // another site is refused (cross_site.h). A route that only reads says
  // so where it is registered (ReadsOnly); a route that says nothing is
  // taken to change state. Must not block; the body may not have arrived.
  virtual bool ChangesState(const Request& r) const {
    (void)r;
    return true;
  }
};

using HandlerFunc = std::function<void(ResponseWriter& w, Request& r)>;

// A plain function as a handler.
std::shared_ptr<Handler> HandlerOf(HandlerFunc fn);
// A plain function that reads its body as it arrives (Request::ReadBodySome).
std::shared_ptr<Handler> StreamingHandlerOf(HandlerFunc fn);
// h declared as one that never blocks (Handler::NeverBlocks), for every
// request; where it is registered is where this is said.
std::shared_ptr<Handler> NonBlocking(std::shared_ptr<Handler> h);
// h declared as one that never blocks for the requests never accepts (a
// reply from memory) and as one that may block for the others (a call
// into code that may wait); never is asked on the I/O thread.
std::shared_ptr<Handler> NonBlockingWhen(std::shared_ptr<Handler> h, std::function<bool(const Request&)> never);
// h open to requests of other sites (Handler::OpenToOtherSites) while open
// says so (the owner's setting, read on each request).
std::shared_ptr<Handler> OpenToOtherSitesWhen(std::shared_ptr<Handler> h, std::function<bool()> open);
// h declared as one that never changes state (Handler::ChangesState).
std::shared_ptr<Handler> ReadsOnly(std::shared_ptr<Handler> h);
// h declared as one that changes state for the requests changes says so.
std::shared_ptr<Handler> ChangesStateWhen(std::shared_ptr<Handler> h, std::function<bool(const Request&)> changes);

// The type of a text reply.
inline constexpr std::string_view kTextType = "text/plain; charset=utf-8";

// What every reply's head carries whatever its handler set: browsers never
// guess a type (a reply built from data would otherwise run as a page),
// no page of another site may frame it, and a body without a type goes
// out as text.
void SetReplyDefaults(HeaderMap& h, bool hasBody);

// The error reply: Content-Length dropped, Content-Type
// "text/plain; charset=utf-8", X-Content-Type-Options "nosniff", the
// status, then the text and one newline.
void WriteError(ResponseWriter& w, std::string_view text, int code);

// 404 "404 page not found".
void NotFound(ResponseWriter& w, Request& r);

// A redirect to url; a relative url is resolved against the request's path
// and cleaned. A GET without a Content-Type of its own gets a small HTML
// body with the link.
void Redirect(ResponseWriter& w, Request& r, std::string_view url, int code);

// A handler that cuts prefix from the request's path (and its raw form)
// before h serves it; a path without the prefix gets NotFound. What h
// declares about state and other sites holds for it.
std::shared_ptr<Handler> StripPrefix(std::string prefix, std::shared_ptr<Handler> h);

// "<" ">" "&" "'" and the double quote as HTML character references.
std::string HtmlEscape(std::string_view text);

}  // namespace httpserver
