// The writing handlers of "plgs.dbs": one configured statement
// ("dbs.handle.exec" and the function "dbs.type.exec"), JSON records into
// a configured table ("dbs.handle.insert", "dbs.handle.update"), lists of
// update steps ("dbs.handle.dss.update") and FireDAC delta records
// ("dbs.handle.fdt.update"). Table and key names a request sends are
// checked against the table's columns before they reach a statement.
// Requests run in parallel, each with its own access object.
#pragma once

#include <mutex>
#include <string>

#include "vek-plugs/dbs/handle_base.h"

namespace dbs {

// The job of "dbs.type.exec": the item's "datasource", "sql", "tracesql".
std::any Dbs_Exec(const corekit::Args& args);

// The settings every write handler reads.
struct WriteSettings {
  std::string datasource, sql, table, templ, keyfields, blfields, wlfields;
  int64_t tracesql = 0;
  static WriteSettings From(const wrapper::SuperValue& c);
};

class WriteHandle : public DbsHandleObject {
 public:
  std::any ReloadConf(const corekit::Args& args) override;
  // Releases the check handle.
  corekit::Error Close() override;

 protected:
  WriteSettings snap() const;
  // vars, the request and plugin present, the configuration (when needed)
  // and the check; false when the request ends here.
  bool begin(uri_task* task, bool needConf);
  DbsCheckHandle check_;

 private:
  mutable std::mutex mu_;
  WriteSettings s_;  // guarded by mu_
};

class DbsHandle_Exec : public WriteHandle {
 public:
  std::any Execute(const corekit::Args& args) override;
};

class DbsHandle_Insert : public WriteHandle {
 public:
  std::any Execute(const corekit::Args& args) override;
};

class DbsHandle_Update : public WriteHandle {
 public:
  std::any Execute(const corekit::Args& args) override;
};

class DbsHandle_DSSUpdate : public WriteHandle {
 public:
  std::any Execute(const corekit::Args& args) override;
};

class DbsHandle_FdtUpdate : public WriteHandle {
 public:
  std::any Execute(const corekit::Args& args) override;
  // (rows affected, error) of one item of the list.
  std::pair<int64_t, corekit::Error> innerDeltaUpdate(RequestDB& db, const wrapper::SuperValue& item);
};

// A record list step on table with keys: counts into reply[id] as
// "inserted/updated/deleted".
corekit::Error updateitem(uri_task& task, RequestDB& db, const wrapper::SuperValue& step, const std::string& table,
                          const std::string& keys, wrapper::SuperValue& reply, const std::string& id);
// A statement step: rows affected into reply[id].
corekit::Error execitem(uri_task& task, RequestDB& db, const wrapper::SuperValue& step, wrapper::SuperValue& reply,
                        const std::string& id);
// The table's columns, after checking that the table and every key field
// are names of it.
std::pair<db_utils::ColumnTypes, corekit::Error> CheckedColumns(RequestDB& db, const std::string& table,
                                                                const std::string& keys);

}  // namespace dbs
