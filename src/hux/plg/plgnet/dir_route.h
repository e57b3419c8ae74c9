// A local directory published for reading on one route of the shared
// router: the toolkit's file server behind a remover of the route prefix.
// The file server never hands out anything outside the directory, also
// not through symbolic links. Thread-safe (the handler is not changed once
// built).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/httpserver/handler.h"

namespace plgnet {

struct DirRouteConf {
  std::string pattern;   // the route
  std::string path;      // the directory
  std::string listtype;  // "json" in any case: JSON listings, else HTML
  bool listfiles = true;
  // Asked at each request: the cross-origin headers go on the reply when
  // it answers true. Empty: never.
  std::function<bool()> allowcross;
};

// The handler to register at conf.pattern: the route text is cut from the
// front of each path (a path without it gets "404 page not found").
std::shared_ptr<httpserver::Handler> NewDirRouteHandler(const DirRouteConf& conf);

// "pattern:[%s], path:[%s], listtype:%s, listfiles:%s".
std::string DirRouteText(const DirRouteConf& conf);

}  // namespace plgnet
