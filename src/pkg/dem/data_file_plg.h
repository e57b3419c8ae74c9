// DataFilePlg: what the plugins over one downloaded data file share (the
// height grid, frame velocity and frame offset plugins): the download URL
// and the local path, the reload (the local file when it loads, else a
// download and then the local file), the download under the plugin's
// rule, and the status pages 95 reload, 96 download and reload and 98
// messages; every other page is the plugin's own.
//
// Thread-safe: reloads and downloads run one at a time; plugins swap in
// what a load read as a whole, so readers keep what they took.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <utility>

#include "hux/MyProj/wrapper/plugin_interfaces.h"
#include "hux/plg/plgbase/plg_base.h"
#include "hux/plg/plgnet/plg_http_rec.h"
#include "pkg/dem/data_download.h"
#include "pkg/dem/level_log.h"

namespace dem {

class DataFilePlg : public plgbase::PlgBase, public wrapper::IReloadConf, public plgnet::IHttpStatus {
 public:
  corekit::Error DownLoad();
  plgnet::HttpResult OnHttpStatus(plgnet::PlgHttpRec& rec) override;

 protected:
  // How one plugin loads and downloads.
  struct Rule {
    int64_t msgLevel = 2;         // the level of the plugin's own messages
    DownloadRule download;        // what the download checks and keeps
    std::string downloadDoneFmt;  // logged with the time and the time taken
    bool loadAfterFailedDownload = true;
    bool reloadAfterFailedDownload = true;  // page 96
  };
  DataFilePlg(int64_t startLevel, Rule rule) : msgs(startLevel), rule_(std::move(rule)) {}

  struct Source {
    std::string url;
    std::string localfile;
  };
  Source source() const;
  // Takes a non-empty text of each key; (URL changed, file changed).
  std::pair<bool, bool> takeSource(const wrapper::SuperValue& conf, const std::string& fileKey);
  void setLocalFile(const std::string& file);
  // The reload, one at a time; a download refused just before it is named
  // in the reload line.
  void reloadNow(const corekit::Error& refusedDownload = {});

  // Loads the file into the plugin; why nothing was loaded, else none. A
  // refused file leaves the data in use.
  virtual corekit::Error loadFile(const std::string& file) = 0;
  // The local path to download into when none is set; "" for none.
  virtual std::string defaultLocalFile() { return ""; }
  // Appended to the reload line, after a refusal too (the data in use).
  virtual std::string reloadSuffix() { return ""; }
  virtual void ownPage(plgnet::PlgHttpRec& rec, int64_t type) = 0;

  std::string lastReloadMsg() const;

  LevelLog msgs;

 private:
  // REQUIRES: reloadMu held.
  void checkReload(const corekit::Error& refusedDownload);
  // The reload line: head and the plugin's suffix.
  void setReloadLine(const std::string& head);
  corekit::Error downLoadLocked();

  const Rule rule_;
  std::mutex reloadMu;  // one reload or download at a time
  mutable std::mutex mu;
  Source src;                   // guarded by mu
  std::string last_reload_msg;  // guarded by mu
};

}  // namespace dem
