// PlgCasterMpHandle ("plgs.mplst"): the configured mount points of a
// caster, their attribute texts and the source table made of them.
// Configuration: {"list": [{"id", "show" (1 listed, else hidden), "srcText"
// (the STR line, "$id$" for the id), "sn" (order, 999), "attr"}, ...]} (or
// an object of item objects). Items are matched by id across reloads; a
// key left out keeps the item's value, except "attr", which empties.
//
// Status pages: type 99 {"now"}, 98 the message list, 1 an empty list,
// else an index of links. Thread-safe: front ends read while the host
// reloads; a reader sees each text whole, old or new.
#pragma once

#include <any>
#include <cstdint>
#include <map>
#include <memory>
#include <shared_mutex>
#include <string>

#include "hux/MyProj/wrapper/plugin_interfaces.h"
#include "hux/MyProj/wrapper/super_value.h"
#include "hux/plg/plgbase/plg_base.h"
#include "hux/plg/plgnet/plg_http_rec.h"
#include "hux/goutils/utils/cycle_list.h"
#include "vek-plugs/gnss/mphandler/mp_handler.h"

namespace mphandler {

class PlgCasterMpHandle : public plgbase::PlgBase,
                          public MpHandler,
                          public wrapper::IReloadConf,
                          public plgnet::IHttpStatus {
 public:
  // Always succeeds.
  corekit::Error ReloadConf(const wrapper::SuperValue& conf) override;
  // Shown or hidden.
  bool MpExists(const std::string& mp) override;
  // The item's attribute text ("" when there is no item).
  std::any GetMpData(const std::string& mp) override;
  std::string GetMpAttr(const std::string& mp);
  // The STR lines of the shown items, each with its line end.
  std::string GetSourcetableBodyText();
  // The reply around the body; the server "Ntrip_SX_Ntrip_1.0_<build
  // time>/1.0" unless args holds "serverCaption".
  std::string GetSourceTable(const corekit::StrMap* args) override;
  plgnet::HttpResult OnHttpStatus(plgnet::PlgHttpRec& rec) override;

  void LogInfoMessage(const std::string& text);
  void LogWarnMessage(const std::string& text);

 private:
  struct mpHandleItem {
    int64_t showflag = 1;
    int8_t nmeaFlag = 0;
    std::string srcText;
    int64_t sn = 999;
    std::string attr;
    bool loadflag = false;
  };
  // REQUIRES: lk held for writing.
  void rebuildBodyLocked();

  const std::shared_ptr<utils::SyncCycleList> msglst = utils::NewSyncCycleList();  // 1024 entries
  mutable std::shared_mutex lk;
  std::map<std::string, mpHandleItem> mplst;  // guarded by lk, by id
  std::string srcBodyText;                    // guarded by lk
};

std::pair<std::any, corekit::Error> CreatePlgCasterMpHandle(const corekit::Args& args);

}  // namespace mphandler
