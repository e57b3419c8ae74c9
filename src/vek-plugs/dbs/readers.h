// The datasource loader "db.datasource" and the database readers
// "db.reader" (one value per id and type), "db.varlst.reader" (name/value
// lines) and "db.table2list" (rows as a JSON array), each reader answering
// "get" under its API prefix. The two value readers keep a request-keyed
// cache bounded in entries and bytes, its keys in length; every reader
// reads at most "max-rows" rows and refuses a reply the request would
// make longer than "max-reply-bytes" before making it.
//
// Configuration and Close on the loading thread; "get" on the HTTP
// handler threads. Create with make_shared.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "corekit/clock.h"
#include "corekit/strmap.h"
#include "hux/MyProj/wrapper/plugin_interfaces.h"
#include "hux/goutils/db-utils/db_helper.h"
#include "hux/goutils/utils/cycle_list.h"
#include "hux/plg/plgbase/plg_base.h"
#include "hux/plg/plgnet/inner_http.h"
#include "hux/plg/plgnet/plg_http_rec.h"
#include "vek-plugs/dbs/kv_cache.h"

namespace dbs {

class PlgDataSourceMgr : public plgbase::PlgBase, public wrapper::IReloadConf {
 public:
  corekit::Error ReloadConf(const wrapper::SuperValue& conf) override;
};

class DbReaderBase : public plgbase::PlgBase, public wrapper::IReloadConf, public plgnet::IHttpStatus {
 public:
  corekit::Error ReloadConf(const wrapper::SuperValue& conf) override;
  corekit::Error Close() override;
  plgnet::HttpResult OnHttpStatus(plgnet::PlgHttpRec& rec) override;
  void LogInfoMessage(const std::string& text);
  void LogWarnMessage(const std::string& text);

 protected:
  struct Settings {
    std::string datasource, selsql;
    std::chrono::nanoseconds cache_expire = std::chrono::seconds(3);
    int64_t maxRows = 20000;        // "max-rows"; 0 no bound
    int64_t maxReply = 4 << 20;     // "max-reply-bytes"
    int64_t maxKey = 256;           // "max-key-bytes"
  };
  using Read = std::function<std::pair<corekit::Error, std::string>()>;
  using KeyPart = std::pair<std::string_view, std::string_view>;  // (parameter, value)
  Settings snap() const;
  virtual void onGet(PrjHttpUtils::HttpRec& rec) = 0;
  virtual void reloadMore(const wrapper::SuperValue&) {}
  virtual bool hasCache() const { return true; }
  // The cached read of the key made of the request values parts (each at
  // most "max-key-bytes" long): the entry's outcome, read again once
  // expired.
  std::pair<std::string, corekit::Error> cached(std::initializer_list<KeyPart> parts, const Read& read);
  // The rows of sql, refused past "max-rows" after reading one row more.
  std::pair<db_utils::SqlRowsPtr, corekit::Error> queryRows(db_utils::DBHelper& h, const std::string& sql) const;
  // A failure: "err:text" raw, else {"code":-1,"msg":text}; a server's own
  // text goes to the log instead.
  void replyFailure(PrjHttpUtils::HttpRec& rec, bool raw, const corekit::Error& err);
  void setLastQuery(const std::string& val, const std::string& sql);

  KvCache kvlst;

 private:
  std::shared_ptr<plgnet::InnerHttp> innerHttp;  // made at the first configuration
  std::shared_ptr<utils::SyncCycleList> msglst;  // made at the first configuration
  mutable std::mutex mu_;
  Settings s_;            // guarded by mu_
  std::string lastquery;  // guarded by mu_
};

class PlgDbReader : public DbReaderBase {
 public:
  std::pair<corekit::Error, std::string> ReadVar(const std::string& id, const std::string& type);

 private:
  void onGet(PrjHttpUtils::HttpRec& rec) override;
};

class PlgDbVarlstReader : public DbReaderBase {
 public:
  std::pair<corekit::Error, std::string> ReadVar(const std::string& type, const std::string& kvsep, int64_t encode);

 private:
  void onGet(PrjHttpUtils::HttpRec& rec) override;
};

class PlgDbTable2List : public DbReaderBase {
 private:
  void onGet(PrjHttpUtils::HttpRec& rec) override;
  void reloadMore(const wrapper::SuperValue& conf) override;
  bool hasCache() const override { return false; }
  std::mutex mapMu_;
  corekit::StrMap fieldMap;  // guarded by mapMu_
  std::string fieldMapStr;   // guarded by mapMu_
};

}  // namespace dbs
