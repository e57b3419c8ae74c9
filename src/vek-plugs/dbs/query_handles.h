// The reading handlers of "plgs.dbs": rows of a configured statement
// ("dbs.handle.query"), its first value cached ("dbs.handle.queryval"),
// rows of a statement the request specifies ("dbs.handle.web.query") and
// rows of request SQL as a FireDAC JSON dataset ("dbs.handle.fdt.query").
// Requests run in parallel; settings are swapped whole under a lock.
#pragma once

#include <mutex>
#include <shared_mutex>
#include <string>

#include "corekit/clock.h"
#include "corekit/strmap.h"
#include "vek-plugs/dbs/handle_base.h"

namespace dbs {

class DbsHandle_Query : public DbsHandleObject {
 public:
  std::any Execute(const corekit::Args& args) override;
  std::any ReloadConf(const corekit::Args& args) override;

 private:
  struct Settings {
    std::string datasource, sql, listField;
    corekit::StrMap fieldMap;
    int64_t tracesql = 0;
  };
  Settings snap() const;
  mutable std::mutex mu_;
  Settings s_;  // guarded by mu_
  DbsCheckHandle check_;
};

class DbsHandleQueryVal : public DbsHandleObject {
 public:
  std::any Execute(const corekit::Args& args) override;
  std::any ReloadConf(const corekit::Args& args) override;

 private:
  struct Settings {
    std::string datasource, sql;
    std::chrono::nanoseconds cacheDuration = std::chrono::seconds(10);
  };
  Settings snap() const;
  bool fresh(std::chrono::nanoseconds d) const;  // REQUIRES: lk held
  mutable std::mutex mu_;
  Settings s_;  // guarded by mu_
  DbsCheckHandle check_;
  std::shared_mutex lk;
  std::string lastraw;               // guarded by lk
  corekit::SteadyTime lastT{};       // guarded by lk
  bool hasValue = false;             // guarded by lk
};

class DbsHandle_WebQuery : public DbsHandleObject {
 public:
  std::any Execute(const corekit::Args& args) override;
  std::any ReloadConf(const corekit::Args& args) override;

 private:
  struct Settings {
    std::string datasource, listField;
    std::string preloadHome;  // none: request-named files are refused
    int64_t defaultColumns = 1, tracesql = 0;
  };
  Settings snap() const;
  mutable std::mutex mu_;
  Settings s_;  // guarded by mu_
  DbsCheckHandle check_;
};

class DbsHandle_FdtQuery : public DbsHandleObject {
 public:
  std::any Execute(const corekit::Args& args) override;
  std::any ReloadConf(const corekit::Args& args) override;

 private:
  struct Settings {
    std::string datasource, sqlFile;
    int64_t strdefsize = 255, tracesql = 0;
  };
  Settings snap() const;
  mutable std::mutex mu_;
  Settings s_;  // guarded by mu_
  DbsCheckHandle check_;  // nothing is checked unless "check" is set
};

// The FireDAC JSON dataset of a result.
wrapper::SuperValue FdtDataset(db_utils::SqlRows& rows, int64_t strdefsize);

}  // namespace dbs
