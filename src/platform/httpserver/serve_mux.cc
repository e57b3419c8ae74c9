/*
 * Routes a request to the handler registered for its path. ServeHTTP first redirects an unclean
 * path, then lets match choose a handler, a redirect or nothing, and asks AdmitFromOtherSites
 * before running the handler. The const queries go through serving, which repeats the same choice
 * without replying, so their answers concern the handler that ServeHTTP would pick; both must
 * change together.
 */
#include "platform/httpserver/serve_mux.h"

#include <mutex>

#include "platform/httpserver/cross_site.h"
#include "platform/httpserver/url_path.h"

namespace httpserver {
namespace {

void RedirectTo(ResponseWriter& w, Request& r, const std::string& path) {
  std::string url = EscapePath(path);
  if (!r.URL.RawQuery.empty()) url += "?" + r.URL.RawQuery;
  Redirect(w, r, url, 301);
}

}  // namespace

bool ServeMux::Handle(const std::string& pattern, std::shared_ptr<Handler> handler) {
  if (pattern.empty() || !handler) return false;
  std::unique_lock<std::shared_mutex> lk(mu_);
  return patterns_.emplace(pattern, std::move(handler)).second;
}

// Returns an owning pointer, so the lock is released before the handler runs and Handle can add
// patterns meanwhile.
std::shared_ptr<Handler> ServeMux::match(const std::string& path, bool* redirect) const {
  std::shared_lock<std::shared_mutex> lk(mu_);
  if (auto it = patterns_.find(path); it != patterns_.end()) return it->second;
  // Comes before the subtree scan: with "/" and "/api/" registered, "/api" is redirected rather
  // than served by "/".
  if (patterns_.count(path + "/") > 0) {
    *redirect = true;
    return nullptr;
  }
  // Subtrees that prefix the path; the map order puts longer ones later.
  std::shared_ptr<Handler> best;
  size_t bestLen = 0;
  for (const auto& [pattern, h] : patterns_) {
    // back() relies on Handle refusing empty patterns. For "/a/b/c", "/a/" matches first and the
    // longer "/a/b/" then replaces it.
    if (pattern.back() == '/' && pattern.size() > bestLen && path.compare(0, pattern.size(), pattern) == 0) {
      best = h;
      bestLen = pattern.size();
    }
  }
  return best;
}

void ServeMux::ServeHTTP(ResponseWriter& w, Request& r) {
  if (r.Method != "CONNECT") {
    std::string clean = CleanURLPath(r.URL.Path);
    if (clean != r.URL.Path) return RedirectTo(w, r, clean);
  }
  bool redirect = false;
  std::shared_ptr<Handler> h = match(r.URL.Path, &redirect);
  if (redirect) return RedirectTo(w, r, r.URL.Path + "/");
  if (!h) return NotFound(w, r);
  if (!AdmitFromOtherSites(*h, w, r)) return;
  h->ServeHTTP(w, r);
}

std::shared_ptr<Handler> ServeMux::serving(const Request& r) const {
  if (r.Method != "CONNECT" && CleanURLPath(r.URL.Path) != r.URL.Path) return nullptr;
  bool redirect = false;
  return match(r.URL.Path, &redirect);
}

bool ServeMux::StreamsBody(const Request& r) const {
  std::shared_ptr<Handler> h = serving(r);
  return h && h->StreamsBody(r);
}

bool ServeMux::NeverBlocks(const Request& r) const {
  std::shared_ptr<Handler> h = serving(r);
  return !h || h->NeverBlocks(r);
}

bool ServeMux::ChangesState(const Request& r) const {
  std::shared_ptr<Handler> h = serving(r);
  return h && h->ChangesState(r);
}

bool ServeMux::OpenToOtherSites(const Request& r) const {
  std::shared_ptr<Handler> h = serving(r);
  return h && h->OpenToOtherSites(r);
}

ServeMux& DefaultServeMux() {
  // Never deleted, so the router stays usable while other static objects are destroyed at exit.
  static ServeMux* mux = new ServeMux();
  return *mux;
}

}  // namespace httpserver
