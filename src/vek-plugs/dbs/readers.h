// The datasource loader "db.datasource" and the database readers
// "db.reader" (one value per id and type), "db.varlst.reader" (name/value
// lines) and "db.table2list" (rows as a JSON array), each reader answering
// "get" under its API prefix. The two value readers keep a request-keyed
// cache whose expired entries are purged and whose size is capped.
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
#include "hux/goutils/utils/cycle_list.h"
#include "hux/plg/plgbase/plg_base.h"
#include "hux/plg/plgnet/inner_http.h"
#include "hux/plg/plgnet/plg_http_rec.h"

namespace dbs {

class PlgDataSourceMgr : public plgbase::PlgBase, public wrapper::IReloadConf {
 public:
  corekit::Error ReloadConf(const wrapper::SuperValue& conf) override;
};

// One cache entry: the text read (none until a read succeeded) and when
// it was last refreshed.
struct KvItem {
  std::mutex mu;
  std::optional<std::string> Val;  // guarded by mu
  corekit::SteadyTime Uptime{};    // guarded by mu; the epoch means never
};

// The readers' cache. Thread-safe.
class KvCache {
 public:
  static constexpr size_t kMaxEntries = 4096;
  // The entry of key, made when absent; a new entry first makes room by
  // dropping expired entries, then the one refreshed longest ago.
  std::shared_ptr<KvItem> Get(const std::string& key, std::chrono::nanoseconds expire);
  size_t Size() const;

 private:
  mutable std::mutex mu_;
  std::unordered_map<std::string, std::shared_ptr<KvItem>> items_;  // guarded by mu_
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
  };
  Settings snap() const;
  virtual void onGet(PrjHttpUtils::HttpRec& rec) = 0;
  virtual void reloadMore(const wrapper::SuperValue&) {}
  virtual bool hasCache() const { return true; }
  // The cached read: the entry's text, read again once expired.
  std::optional<std::string> cached(const std::string& key, const std::function<std::pair<corekit::Error, std::string>()>& read);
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
