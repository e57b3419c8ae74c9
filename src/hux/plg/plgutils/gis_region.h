// The polygon region lookup "gis.region": a list of named polygon regions
// loaded from a local JSON file (downloaded from "url" when the file is
// missing or unusable) that answers, for a point, the active region of
// lowest "sn" containing it. A download is written to the file name plus
// ".tmp" and must load before the old file moves to ".bk" and the new one
// takes its place.
//
// Lookups run on the callers' threads over a snapshot of the regions;
// reloads run one at a time (configuration, status requests) and replace
// each region field whole, so a lookup never sees half of an update.
#pragma once

#include <any>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "corekit/strmap.h"
#include "hux/MyProj/wrapper/plugin_interfaces.h"
#include "hux/goutils/gis/polygon.h"
#include "hux/goutils/utils/capabilities.h"
#include "hux/goutils/utils/cycle_list.h"
#include "hux/goutils/utils/sync_map_group.h"
#include "hux/plg/plgbase/plg_base.h"
#include "hux/plg/plgnet/plg_http_rec.h"

namespace plgutils {

class GisRegionItem {
 public:
  explicit GisRegionItem(std::string id) : Id(std::move(id)) {}

  // What a lookup reads of a region at one moment.
  struct View {
    int64_t sn = 0;
    int8_t state = 0;
    std::string typelst;
    std::shared_ptr<const gis::Polygon> region;
    std::shared_ptr<const corekit::StrMap> attr;
    std::string regionstr, attrstr;
  };
  View Snapshot() const;

  // Whether the text differs from the one held. Fewer than three points
  // keep the polygon held and call invalid.
  bool setRegionStr(const std::string& text, const std::function<void()>& invalid);
  // From an object, each member's text; from a text, "k=v;k2=v2"; keys
  // lowered. A text equal to the held one changes nothing.
  void setAttr(const wrapper::SuperValue& attr);
  void set(int64_t sn, int8_t state, std::string typelst);

  const std::string Id;
  std::atomic<int8_t> loadflag{0};

 private:
  mutable std::mutex mu_;
  int64_t sn = 0;                                 // guarded by mu_
  std::string typelst;                            // guarded by mu_
  std::string regionstr;                          // guarded by mu_
  std::shared_ptr<const gis::Polygon> region;     // guarded by mu_
  int8_t state = 0;                               // guarded by mu_
  std::string attrstr;                            // guarded by mu_
  std::shared_ptr<const corekit::StrMap> attr;    // guarded by mu_
};

class GisRegionPlg : public plgbase::PlgBase,
                     public wrapper::IReloadConf,
                     public utils::IGetValue,
                     public plgnet::IHttpStatus {
 public:
  // Request 1 (x, y[, type]): corekit::Args{id, attr map or none}, or no
  // value.
  std::any GetValue(int64_t code, const corekit::Args& args) override;
  corekit::Error ReloadConf(const wrapper::SuperValue& conf) override;
  plgnet::HttpResult OnHttpStatus(plgnet::PlgHttpRec& rec) override;

  void ReloadData();
  corekit::Error DownLoad();
  // Regions whose "typelst" contains type, by ascending "sn".
  std::vector<std::shared_ptr<GisRegionItem>> GetRegionlst(const std::string& type) const;
  void LogInfoMessage(int8_t level, const std::string& text);
  void LogWarnMessage(int8_t level, const std::string& text);
  int64_t RegionCount() const { return regionlst.Count(); }

 private:
  // (entries loaded, success).
  std::pair<int64_t, bool> loadFile(const std::string& path);
  void setWarn(std::string text);
  wrapper::SuperValue listRows(const std::string& search, int64_t n) const;
  wrapper::SuperValue statusObject() const;
  void log(bool warn, int8_t level, const std::string& text);

  std::atomic<int8_t> msgShowLvl{0};
  std::shared_ptr<utils::SyncCycleList> msglst = std::make_shared<utils::SyncCycleList>();
  utils::GSyncMapGroup regionlst;  // id -> std::shared_ptr<GisRegionItem>
  std::mutex reloadMu_;            // one reload at a time
  mutable std::mutex mu_;
  bool configured = false;       // guarded by mu_
  std::string md5sumstr;         // guarded by mu_
  std::string url;               // guarded by mu_
  std::string localfile;         // guarded by mu_
  std::string last_warn;         // guarded by mu_
  std::string last_reload_msg;   // guarded by mu_
};

std::pair<std::any, corekit::Error> CreateGnssRegionPlgFunc(const corekit::Args& args);

}  // namespace plgutils
