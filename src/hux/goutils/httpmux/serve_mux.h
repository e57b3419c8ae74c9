// HttpServeMux: the one process-wide request router every HTTP endpoint of
// the process is published on. Exact paths win; otherwise the longest
// registered "/"-ended prefix; no match is 404 "404 page not found". An
// entry hook sees every request first and may answer it itself.
//
// The router mounts itself on the server's default router (at "/", or
// under a prefix that it then cuts from each path), which also redirects
// unclean paths. Thread-safe: routes and the hook may change while
// requests are served.
#pragma once

#include <functional>
#include <memory>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/httpserver/handler.h"

namespace httpmux {

using httpserver::Handler;
using httpserver::HandlerFunc;
using httpserver::Request;
using httpserver::ResponseWriter;

// true: go on routing; false: the hook has answered.
using EntryHook = std::function<bool(ResponseWriter& w, Request& r)>;

class HttpServeMux : public Handler {
 public:
  explicit HttpServeMux(std::string prefixPattern);

  // false when the path is empty or taken (the first registration stays).
  bool RegisterHandler(const std::string& path, std::shared_ptr<Handler> h);
  void RegisterHandleFunc(const std::string& path, HandlerFunc fn);
  // Removes the exact route and, for a "/"-ended path, its prefix route.
  void UnRegisterHandleFunc(const std::string& path);

  // Replaces the entry hook; an empty function removes it.
  void SetOnHttpRequestEntry(EntryHook hook);

  const std::string& PrefixPattern() const { return prefixPattern; }
  bool IsRootPattern() const { return isRootPattern; }

  void ServeHTTP(ResponseWriter& w, Request& r) override;
  // As the route of the path says.
  bool StreamsBody(const Request& r) const override;
  // As the route of the path says (no route: the 404 never blocks). The
  // entry hook then runs on the I/O thread too: it must never block.
  bool NeverBlocks(const Request& r) const override;
  // As the route of the path says (no route: closed).
  bool OpenToOtherSites(const Request& r) const override;
  // As the route of the path says (no route: the 404 changes nothing).
  bool ChangesState(const Request& r) const override;

 private:
  struct muxEntry {
    std::shared_ptr<Handler> h;
    std::string pattern;
  };
  void dispatch(ResponseWriter& w, Request& r);
  // The path as routed: the mount prefix cut.
  std::string routedPath(const std::string& path) const;
  std::shared_ptr<Handler> lookup(const std::string& path) const;

  mutable std::shared_mutex map_mu_;
  std::unordered_map<std::string, std::shared_ptr<Handler>> handleMap;  // guarded by map_mu_
  const std::string prefixPattern;
  const bool isRootPattern;
  mutable std::shared_mutex mu;
  std::vector<muxEntry> es;  // guarded by mu: longest pattern first, older first among equals
  mutable std::shared_mutex hook_mu_;
  std::shared_ptr<const EntryHook> OnHttpRequestEntry;  // guarded by hook_mu_
};

// A router mounted on the server's default router: at the root for "/" or
// "", else under the prefix (one trailing "/" dropped). A second router at
// the same place is not mounted ("[BUG]" on standard error).
std::shared_ptr<HttpServeMux> NewHttpServeMux(std::string prefix);

// The shared router, made at the root on the first call.
std::shared_ptr<HttpServeMux> CheckDefaultHttpServeMux();
// The shared router, or null before CheckDefaultHttpServeMux.
std::shared_ptr<HttpServeMux> DefaultHttpServeMux();

// On the shared router; nothing (false) while it does not exist.
bool Handle(const std::string& path, std::shared_ptr<Handler> h);
void HandleFunc(const std::string& path, HandlerFunc fn);
// A route that never blocks (httpserver::NonBlocking): served on the I/O
// thread of its connection.
void HandleNonBlockingFunc(const std::string& path, HandlerFunc fn);
void HttpHandle(const std::string& path, std::shared_ptr<Handler> h);
void UnHandle(const std::string& path);

}  // namespace httpmux
