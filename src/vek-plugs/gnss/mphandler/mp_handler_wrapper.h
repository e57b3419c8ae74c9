// MpHandlerWrapper: how a front end holds its mount-point handler. It
// builds the handler from a short URL-form text ("type=plgwrapper&id=mp1":
// the factory's "mp." plus the type, given the whole map) and replaces it
// only when the text changes; the handler replaced is closed. A change to
// the empty text installs the null handler; a new wrapper given the empty
// text holds none, which its owner reads as "every mount point, and the
// owner's own source table".
//
// Thread-safe: the swap is under the wrapper's lock, callers use the
// handler they got outside it.
#pragma once

#include <memory>
#include <shared_mutex>
#include <string>
#include <utility>

#include "corekit/error.h"
#include "corekit/object.h"
#include "corekit/strmap.h"
#include "vek-plugs/gnss/mphandler/mp_handler.h"

namespace mphandler {

// The handler of "mp."+conf["type"] as a corekit object offering MpHandler.
// Errors: "请指定类型", the factory's, "%s注册对象不支持MpMananger接口".
std::pair<corekit::ObjectPtr, corekit::Error> CheckGetMpMananger(const corekit::StrMap& conf);

class MpHandlerWrapper {
 public:
  ~MpHandlerWrapper();
  // Nothing for the text last applied; on a failure the wrapper holds no
  // handler and StatusText tells why.
  void ReloadConf(const std::string& conf);
  // The handler, or none.
  std::shared_ptr<MpHandler> Inner() const;
  // "[<time>]<error>" of the last failure, kept through later successes.
  std::string StatusText() const;
  // Closes the handler and holds none.
  void Close();

 private:
  // REQUIRES: lk held for writing. What it replaced, for the caller to
  // close outside the lock.
  corekit::ObjectPtr swapLocked(corekit::ObjectPtr next);

  mutable std::shared_mutex lk;
  std::string confstr;       // guarded by lk
  corekit::ObjectPtr inner;  // guarded by lk
  std::string errmsg;        // guarded by lk
};

}  // namespace mphandler
