// ServeMux: the server's default router, where routers of other packages
// mount themselves. A pattern is an exact path, or a subtree when it ends
// in "/" (the longest matching subtree wins). Before matching, a path not
// in clean form is redirected (301) to its clean form, and the bare name
// of a subtree ("/api" for "/api/") to the subtree. No match: 404. A
// request of another site's page that would change state is refused
// (cross_site.h) before its handler runs.
// Thread-safe; patterns may be added while requests are served.
#pragma once

#include <map>
#include <memory>
#include <shared_mutex>
#include <string>

#include "platform/httpserver/handler.h"

namespace httpserver {

class ServeMux : public Handler {
 public:
  // false, changing nothing, for an empty or taken pattern.
  bool Handle(const std::string& pattern, std::shared_ptr<Handler> handler);
  void ServeHTTP(ResponseWriter& w, Request& r) override;
  // As the handler the clean path matches says.
  bool StreamsBody(const Request& r) const override;
  // As the handler the clean path matches says; redirects and 404s never
  // block.
  bool NeverBlocks(const Request& r) const override;
  // As the handler the clean path matches says; a redirect or a 404
  // changes nothing and is open to nobody.
  bool ChangesState(const Request& r) const override;
  bool OpenToOtherSites(const Request& r) const override;

 private:
  // The handler for a clean path, or none; *redirect set when only the
  // subtree of path + "/" exists.
  std::shared_ptr<Handler> match(const std::string& path, bool* redirect) const;
  // The handler that serves r itself (no redirect), or none.
  std::shared_ptr<Handler> serving(const Request& r) const;

  mutable std::shared_mutex mu_;
  std::map<std::string, std::shared_ptr<Handler>> patterns_;  // guarded by mu_
};

// The process-wide default router, served by servers without a handler.
ServeMux& DefaultServeMux();

}  // namespace httpserver
