// The record of one request on a URI of "plgs.dbs", handed to the item's
// handler or function, and the handler contract. A task belongs to the
// request thread.
#pragma once

#include <any>
#include <functional>
#include <memory>

#include "corekit/args.h"
#include "corekit/error.h"
#include "corekit/object.h"
#include "corekit/time.h"
#include "hux/MyProj/PrjHttpUtils/http_rec.h"
#include "hux/MyProj/wrapper/super_value.h"

namespace dbs {

class DbsPlg;
class DbsUriItem;

struct uri_task {
  PrjHttpUtils::HttpRec* req = nullptr;
  std::shared_ptr<DbsPlg> owner;
  std::shared_ptr<DbsUriItem> sender;
  wrapper::SuperValue args;  // none until the argument step
  wrapper::SuperValue vars;  // made by the handlers that offer a check
  corekit::Time t0;
};

// Handlers are shared by the requests of one URI at once: Execute runs on
// many threads, ReloadConf and Close on the configuring thread.
class DbsHandleIntf {
 public:
  virtual ~DbsHandleIntf() = default;
  virtual corekit::Error Close() = 0;
  // The first argument is the uri_task*.
  virtual std::any Execute(const corekit::Args& args) = 0;
  // The first argument is the item's configuration value tree.
  virtual std::any ReloadConf(const corekit::Args& args) = 0;
};

// A function published as "dbs.type.<name>": called with the uri_task* as
// its only argument; writes the reply itself.
using DbsFunc = std::function<std::any(const corekit::Args& args)>;

// Offered by a plugin that vets requests before a handler reaches the
// database: (request record*, check args, vars) -> none, bool, error or
// value tree.
class IDbsCheck {
 public:
  virtual ~IDbsCheck() = default;
  virtual std::any DbsCheck(const corekit::Args& args) = 0;
};

}  // namespace dbs
