// PlgWrapper ("mp.plgwrapper"): the mount-point handler of the plugin
// registered under "id", looked up on each call and again once the plugin
// it found reports itself released. Without such a plugin (wrong id, not
// loaded, of another kind) it acts as the null handler. Thread-safe.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "corekit/args.h"
#include "corekit/capabilities.h"
#include "corekit/error.h"
#include "corekit/object.h"
#include "vek-plugs/gnss/mphandler/mp_handler.h"

namespace mphandler {

class PlgWrapper : public corekit::Object, public MpHandler, public corekit::Closer {
 public:
  explicit PlgWrapper(std::string id) : id(std::move(id)) {}

  // The plugin as a handler, or none.
  std::shared_ptr<MpHandler> CheckGetPlg();
  std::any GetMpData(const std::string& mp) override;
  std::string GetSourceTable(const corekit::StrMap* args) override;
  bool MpExists(const std::string& mp) override;
  // For good: later lookups find nothing.
  corekit::Error Close() override;

 private:
  const std::string id;
  std::mutex lk;
  bool closedflag = false;  // guarded by lk
  corekit::ObjectPtr plg;   // guarded by lk: the plugin last found
};

// A corekit::StrMap or URL-form text with "id".
std::pair<std::any, corekit::Error> CreatePlgWrapper(const corekit::Args& args);

}  // namespace mphandler
