// The mount-point handler a caster front end asks per rover login (does
// the mount point exist, with which attributes) and per source-table
// request. Handlers are made by the factory under "mp." plus a type from a
// corekit::StrMap (mp_handler_wrapper.h). Implementations are thread-safe.
#pragma once

#include <any>
#include <string>

#include "corekit/object.h"
#include "corekit/strmap.h"

namespace mphandler {

class MpHandler {
 public:
  virtual ~MpHandler() = default;
  // The mount point's attributes; none when unknown.
  virtual std::any GetMpData(const std::string& mp) = 0;
  // The whole source-table reply; args may be null.
  virtual std::string GetSourceTable(const corekit::StrMap* args) = 0;
  virtual bool MpExists(const std::string& mp) = 0;
};

// Admits every mount point, knows no attributes, has an empty table.
class NullMpHandler : public corekit::Object, public MpHandler {
 public:
  std::any GetMpData(const std::string&) override { return {}; }
  std::string GetSourceTable(const corekit::StrMap*) override { return ""; }
  bool MpExists(const std::string&) override { return true; }
};

}  // namespace mphandler
