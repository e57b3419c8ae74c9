// The object matcher "utils.obj.match": maps a text to a data text by an
// ordered list of regular expressions (RE2, leftmost-first). Value request
// 0 or 10 answers the data of the first pattern whose first match in the
// text is the whole text. The patterns come from a file, re-read every
// 30 s on the default keyed workers, or from "srcText"; a pattern that does
// not compile is left out with a warning naming it and RE2's reason.
//
// Lookups run on the callers' threads under the read lock; reloads
// (configuration, status request 95, the periodic one) take the write lock
// and replace the whole list.
#pragma once

#include <any>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "hux/MyProj/wrapper/plugin_interfaces.h"
#include "hux/goutils/utils/capabilities.h"
#include "hux/goutils/utils/cycle_list.h"
#include "hux/plg/plgbase/interfaces.h"
#include "hux/plg/plgbase/plg_base.h"

namespace re2 {
class RE2;
}

namespace plgutils {

struct objMatchItem {
  std::string matchVal;
  std::shared_ptr<const re2::RE2> regex;
  std::string data;
};

class ObjMatchPlg : public plgbase::PlgBase,
                    public wrapper::IReloadConf,
                    public utils::IGetValue,
                    public plgbase::IStatusRequest {
 public:
  // Request 0 or 10, one argument: the data text of the first match, or
  // "" when none matches; an error value for other codes ("非法的itype:%d")
  // and an empty text ("非法参数").
  std::any GetValue(int64_t code, const corekit::Args& args) override;
  std::any DoStatusRequestRequest(const corekit::Args& args) override;
  corekit::Error ReloadConf(const wrapper::SuperValue& conf) override;
  corekit::Error Close() override;

  // An empty text keeps the patterns held.
  void ReloadFromText(std::string_view text);
  // Nothing without a file or when it cannot be read.
  void ReloadFromFile();
  size_t PatternCount() const;

 private:
  std::vector<objMatchItem> parse(std::string_view text, const std::string& sep);
  void logWarn(const std::string& text);

  mutable std::shared_mutex lk;
  std::vector<objMatchItem> lst;  // guarded by lk
  std::shared_ptr<utils::SyncCycleList> msglst = std::make_shared<utils::SyncCycleList>();
  mutable std::mutex confMu_;
  std::string filename;       // guarded by confMu_
  std::string rowSep = " ";   // guarded by confMu_
  bool configured = false;    // guarded by confMu_
};

std::pair<std::any, corekit::Error> CreateObjMatchPlgFunc(const corekit::Args& args);

}  // namespace plgutils
