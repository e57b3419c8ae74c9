// S2TablePlg: what the plugins over S2 tables of a text source share: the
// settings "lvl" (7), "url", "localFile", "valIndex" (0) and
// "invalidValue" (-99999), the reload from the source, the download of the
// URL into the local file, and the status pages 95 reload, 96 download and
// reload, 97 message level, 98 messages and 99 settings; every other page
// is the plugin's own.
//
// Thread-safe: reloads and downloads run one at a time; the plugin swaps
// in what it read as a whole, so readers keep what they took.
#pragma once

#include <cstdint>
#include <istream>
#include <mutex>
#include <string>
#include <utility>

#include "hux/MyProj/wrapper/plugin_interfaces.h"
#include "hux/plg/plgbase/plg_base.h"
#include "hux/plg/plgnet/plg_http_rec.h"
#include "pkg/dem/rows_read.h"
#include "pkg/dem/level_log.h"

namespace dem {

class S2TablePlg : public plgbase::PlgBase, public wrapper::IReloadConf, public plgnet::IHttpStatus {
 public:
  struct Settings {
    std::string url;
    std::string localfile;
    int64_t lvl = 0;
    int64_t valIndex = 0;
    double invalidV = -99999;
  };

  // Reloads before returning when "lvl" or "localFile" changed. Always
  // succeeds.
  corekit::Error ReloadConf(const wrapper::SuperValue& conf) override;
  corekit::Error DownLoad();
  plgnet::HttpResult OnHttpStatus(plgnet::PlgHttpRec& rec) override;
  // Also drops any patrol entry under the plugin id.
  corekit::Error Close() override;
  Settings settings() const;

 protected:
  // Reads the whole source and swaps in what it holds; (rows taken and
  // dropped, error). An error leaves the plugin's tables as they were.
  virtual std::pair<RowsRead, corekit::Error> loadTables(std::istream& in, const std::string& name,
                                                         const Settings& s) = 0;
  // Every page but 95 to 99.
  virtual void ownPage(plgnet::PlgHttpRec& rec, int64_t type) = 0;

  LevelLog msgs{0};

 private:
  // REQUIRES: reloadMu held.
  void reloadInterpose();

  std::mutex reloadMu;  // one reload or download at a time
  mutable std::mutex mu;
  Settings conf;              // guarded by mu
  std::string lastReloadMsg;  // guarded by mu
};

}  // namespace dem
