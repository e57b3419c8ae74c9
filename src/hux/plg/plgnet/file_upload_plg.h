// The file upload plugin ("net.http.fileupload", "http.cmd.upload"):
// stores the file part of multipart forms posted to its route below its
// root, choosing the stored name, what happens to an existing file and an
// optional second copy, and answers with a JSON record of what it stored.
// It can also publish the root for reading on a second route.
//
// Stored names never leave the root: absolute names, ".." elements, NUL
// bytes and paths through symbolic links that lead outside are refused.
// The body is written to a temporary file as it arrives and renamed into
// place once whole, so uploads of any size take little memory and a
// broken-off one leaves no file; "max-upload-bytes" (0: none) bounds them.
//
// Configuration and release run on the loading thread; uploads run on the
// server's handler threads and read the settings once at their start.
#pragma once

#include <any>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "corekit/format.h"
#include "hux/MyProj/wrapper/plugin_interfaces.h"
#include "hux/goutils/utils/capabilities.h"
#include "hux/goutils/utils/cycle_list.h"
#include "hux/plg/plgbase/plg_base.h"
#include "hux/plg/plgnet/plg_http_rec.h"
#include "platform/httpserver/handler.h"

namespace plgnet {

class UploadSpool;

class NetHttpUploadPlg : public plgbase::PlgBase,
                         public wrapper::IReloadConf,
                         public utils::IObjectNotify,
                         public IHttpStatus {
 public:
  // Always succeeds.
  corekit::Error ReloadConf(const wrapper::SuperValue& conf) override;
  // 2: ReloadConf ("非法的JSON配置" without a value tree); 1: the routes
  // this plugin registered are removed.
  std::pair<std::any, corekit::Error> OnObjectNotify(const std::any& sender, int64_t event,
                                                     const std::any& data) override;
  HttpResult OnHttpStatus(PlgHttpRec& rec) override;
  // The upload route's handler.
  void UploadFile(httpserver::ResponseWriter& w, httpserver::Request& r);

  template <class... T>
  void LogInfoMessage(std::string_view format, T&&... args) {
    logMessage(false, corekit::Sprintf(format, std::forward<T>(args)...));
  }
  template <class... T>
  void LogWarnMessage(std::string_view format, T&&... args) {
    logMessage(true, corekit::Sprintf(format, std::forward<T>(args)...));
  }

 private:
  struct uploadSettings {
    std::string home;
    int64_t def_existsflag = 1;
    int8_t jsonrespflag = 0;
    bool cross = false;
    int64_t maxUpload = 0;
  };
  uploadSettings settings() const;
  void failReply(httpserver::ResponseWriter& w, const uploadSettings& s, const std::string& text);
  // The body through the form reader into spool; *tooLarge when it is
  // over the limit (nothing more is read).
  corekit::Error readForm(const uploadSettings& s, httpserver::Request& r, UploadSpool& spool, bool* tooLarge);
  struct stored {
    std::string target;    // the absolute path
    std::string replyName;
    std::string fullName;  // target below the root
    int64_t existsflag = 0;
    std::string moved;  // where an existing file went
  };
  // Moves the spooled file to name below the root (utils::ConfinePath: a
  // name or link that leads out, or no root, is refused; the move is made
  // in the directory the check resolved, utils::OpenConfinedParent) under
  // the existing-file policy; the failure text, empty on success.
  std::pair<stored, std::string> store(const uploadSettings& s, const std::string& name, const std::string& spooled,
                                       const std::string& existsParam);
  void copyStored(const uploadSettings& s, const std::string& target, const std::string& copyfile);
  void applyView(const wrapper::SuperValue& conf);
  void releaseRoutes();
  void logMessage(bool warn, const std::string& text);

  mutable std::mutex mu_;
  bool Http_allow_cross_access = false;  // guarded by mu_
  std::string pattern;                   // guarded by mu_
  std::string home;                      // guarded by mu_
  int64_t def_existsflag = 1;            // guarded by mu_
  std::string view_pattern;              // guarded by mu_
  std::string view_listtype;             // guarded by mu_
  bool view_listfiles = true;            // guarded by mu_
  int8_t jsonrespflag = 0;               // guarded by mu_
  int64_t max_upload_bytes = 0;          // guarded by mu_; 0: no limit
  // Only routes this plugin got are removed again: a path held by another
  // plugin stays its own.
  bool uploadRouted = false;  // guarded by mu_
  bool viewRouted = false;    // guarded by mu_
  std::shared_ptr<utils::SyncCycleList> msglst = utils::NewSyncCycleList();
};

}  // namespace plgnet
