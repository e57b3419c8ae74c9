/*
 * Routes requests by path through two tables: a map of exact paths and a list of "/"-ended
 * prefixes sorted by length. ServeHTTP cuts the mount prefix, then dispatch runs the entry hook,
 * looks up the handler and calls it. The query methods repeat the same cut and lookup, so they
 * speak for the handler that would serve the request. The free functions at the end act on one
 * shared router, which CheckDefaultHttpServeMux has to create first.
 */
#include "hux/goutils/httpmux/serve_mux.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "corekit/catch_panic.h"
#include "corekit/immortal.h"
#include "hux/goutils/utils/panic_handler.h"
#include "platform/httpserver/serve_mux.h"

namespace httpmux {
namespace {

// "/api/" becomes "/api" and "/" becomes empty, which marks a root router.
std::string CutTrailingSlash(std::string prefix) {
  if (!prefix.empty() && prefix.back() == '/') prefix.pop_back();
  return prefix;
}

std::mutex& SharedMu() {
  static std::mutex& mu = corekit::Immortal<std::mutex>();
  return mu;
}

std::shared_ptr<HttpServeMux>& SharedRouter() {  // guarded by SharedMu()
  // The pointer is never freed, so calls made late in process exit still find it.
  static std::shared_ptr<HttpServeMux>* router = new std::shared_ptr<HttpServeMux>();
  return *router;
}

}  // namespace

// isRootPattern reads prefixPattern, so the class must keep declaring prefixPattern first.
HttpServeMux::HttpServeMux(std::string prefix)
    : prefixPattern(CutTrailingSlash(std::move(prefix))), isRootPattern(prefixPattern.empty()) {}

bool HttpServeMux::RegisterHandler(const std::string& path, std::shared_ptr<Handler> h) {
  if (path.empty() || !h) return false;
  {
    std::unique_lock<std::shared_mutex> lk(map_mu_);
    // The map alone decides about duplicates; the prefix list is touched only after this succeeds
    // and so never holds a pattern twice.
    if (!handleMap.emplace(path, h).second) return false;
  }
  if (path.back() == '/') {
    std::unique_lock<std::shared_mutex> lk(mu);
    // Before the first strictly shorter pattern: equal lengths keep their
    // registration order.
    auto at = std::partition_point(es.begin(), es.end(),
                                   [&](const muxEntry& e) { return e.pattern.size() >= path.size(); });
    // With "/a/b/" and "/a/" present, "/ab/" goes between them and "/x/" goes last.
    es.insert(at, muxEntry{std::move(h), path});
  }
  return true;
}

void HttpServeMux::RegisterHandleFunc(const std::string& path, HandlerFunc fn) {
  RegisterHandler(path, httpserver::HandlerOf(std::move(fn)));
}

void HttpServeMux::UnRegisterHandleFunc(const std::string& path) {
  bool had;
  {
    std::unique_lock<std::shared_mutex> lk(map_mu_);
    had = handleMap.erase(path) > 0;
  }
  // Only "/"-ended paths were ever entered in the prefix list.
  if (!had || path.empty() || path.back() != '/') return;
  std::unique_lock<std::shared_mutex> lk(mu);
  auto it = std::find_if(es.begin(), es.end(), [&](const muxEntry& e) { return e.pattern == path; });
  if (it != es.end()) es.erase(it);
}

void HttpServeMux::SetOnHttpRequestEntry(EntryHook hook) {
  // The hook is held by shared pointer, so a request already running the old one keeps it alive
  // after the swap.
  auto h = hook ? std::make_shared<const EntryHook>(std::move(hook)) : nullptr;
  std::unique_lock<std::shared_mutex> lk(hook_mu_);
  OnHttpRequestEntry = std::move(h);
}

// Returns an owning pointer: a handler removed in the meantime lives until its request is done.
std::shared_ptr<Handler> HttpServeMux::lookup(const std::string& path) const {
  {
    std::shared_lock<std::shared_mutex> lk(map_mu_);
    if (auto it = handleMap.find(path); it != handleMap.end()) return it->second;
  }
  std::shared_lock<std::shared_mutex> lk(mu);
  for (const muxEntry& e : es) {
    // The list runs from longest to shortest, so the first match is the longest prefix.
    if (path.compare(0, e.pattern.size(), e.pattern) == 0) return e.h;
  }
  return nullptr;
}

void HttpServeMux::dispatch(ResponseWriter& w, Request& r) {
  std::shared_ptr<const EntryHook> hook;
  {
    // The lock covers only the copy. A hook may therefore take its time or replace itself without
    // a deadlock.
    std::shared_lock<std::shared_mutex> lk(hook_mu_);
    hook = OnHttpRequestEntry;
  }
  if (hook && !(*hook)(w, r)) return;
  std::shared_ptr<Handler> h = lookup(r.URL.Path);
  if (!h) return httpserver::NotFound(w, r);
  h->ServeHTTP(w, r);
}

// Under "/ctl", "/ctl/quick" becomes "/quick"; a path that does not start with the prefix is
// passed on whole.
std::string HttpServeMux::routedPath(const std::string& path) const {
  if (!isRootPattern && path.compare(0, prefixPattern.size(), prefixPattern) == 0) {
    return path.substr(prefixPattern.size());
  }
  return path;
}

bool HttpServeMux::StreamsBody(const Request& r) const {
  std::shared_ptr<Handler> h = lookup(routedPath(r.URL.Path));
  return h && h->StreamsBody(r);
}

bool HttpServeMux::NeverBlocks(const Request& r) const {
  std::shared_ptr<Handler> h = lookup(routedPath(r.URL.Path));
  return !h || h->NeverBlocks(r);
}

bool HttpServeMux::OpenToOtherSites(const Request& r) const {
  std::shared_ptr<Handler> h = lookup(routedPath(r.URL.Path));
  return h && h->OpenToOtherSites(r);
}

bool HttpServeMux::ChangesState(const Request& r) const {
  std::shared_ptr<Handler> h = lookup(routedPath(r.URL.Path));
  return h && h->ChangesState(r);
}

void HttpServeMux::ServeHTTP(ResponseWriter& w, Request& r) {
  // The request itself is changed, so the hook and the handler both see the path without the mount
  // prefix.
  r.URL.Path = routedPath(r.URL.Path);
  if (!corekit::CatchPanicEnabled()) return dispatch(w, r);
  // Copied because a handler may alter the request before it throws, and the report needs the
  // routed path.
  std::string path = r.URL.Path;
  try {
    dispatch(w, r);
  } catch (...) {
    // The exception ends here; whatever the handler wrote before it stays as the reply.
    utils::PanicHandlerWithDebugString(path);
  }
}

std::shared_ptr<HttpServeMux> NewHttpServeMux(std::string prefix) {
  auto mux = std::make_shared<HttpServeMux>(std::move(prefix));
  std::string pattern = mux->PrefixPattern() + "/";
  // If the place is taken, the router is still returned and can be called directly, but the
  // default router does not lead to it.
  if (!httpserver::DefaultServeMux().Handle(pattern, mux)) {
    std::fprintf(stderr, "[BUG]http: multiple registrations for %s\n", pattern.c_str());
  }
  return mux;
}

std::shared_ptr<HttpServeMux> CheckDefaultHttpServeMux() {
  std::lock_guard<std::mutex> lk(SharedMu());
  // Test and creation share one lock, so simultaneous first calls get the same router.
  if (!SharedRouter()) SharedRouter() = NewHttpServeMux("/");
  return SharedRouter();
}

std::shared_ptr<HttpServeMux> DefaultHttpServeMux() {
  std::lock_guard<std::mutex> lk(SharedMu());
  return SharedRouter();
}

bool Handle(const std::string& path, std::shared_ptr<Handler> h) {
  // The copied pointer is used after SharedMu is released; the router's own locks guard the
  // registration.
  auto mux = DefaultHttpServeMux();
  return mux && mux->RegisterHandler(path, std::move(h));
}

void HandleFunc(const std::string& path, HandlerFunc fn) {
  if (auto mux = DefaultHttpServeMux()) mux->RegisterHandleFunc(path, std::move(fn));
}

void HandleNonBlockingFunc(const std::string& path, HandlerFunc fn) {
  Handle(path, httpserver::NonBlocking(httpserver::HandlerOf(std::move(fn))));
}

void HttpHandle(const std::string& path, std::shared_ptr<Handler> h) { Handle(path, std::move(h)); }

void UnHandle(const std::string& path) {
  if (auto mux = DefaultHttpServeMux()) mux->UnRegisterHandleFunc(path);
}

}  // namespace httpmux
