// The reading handlers of "plgs.dbs": rows of a configured statement
// ("dbs.handle.query"), its first value cached ("dbs.handle.queryval"),
// rows of a statement the request specifies ("dbs.handle.web.query") and
// rows of request SQL as a FireDAC JSON dataset ("dbs.handle.fdt.query").
// Requests run in parallel; settings are swapped whole under a lock.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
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

// One statement refreshes the value at a time, without a lock held across
// it: a few requests wait for its outcome (no longer than its own
// deadline), more are refused at once, and the outcome, a failure too, is
// answered for the cache period.
class DbsHandleQueryVal : public DbsHandleObject {
 public:
  // Requests that may wait at once for the statement that refreshes.
  static constexpr int kMaxWaiters = 4;
  // Longest wait for that statement: its connect, wait for a connection
  // and read timeouts.
  static constexpr std::chrono::seconds kMaxWait{50};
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
  std::mutex lk;
  std::condition_variable done_;  // a refresh ended
  std::string lastraw;            // guarded by lk; the value, or the failure's text
  bool failed_ = false;           // guarded by lk; lastraw is a failure
  corekit::SteadyTime lastT{};    // guarded by lk
  bool hasValue = false;          // guarded by lk
  bool running_ = false;          // guarded by lk; a refresh is under way
  uint64_t round_ = 0;            // guarded by lk; refreshes ended
  int waiters_ = 0;               // guarded by lk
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
