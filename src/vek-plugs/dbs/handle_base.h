// What the database handlers of "plgs.dbs" share: the optional check by
// another plugin, the choice of datasource, the statement trace and the
// access object of one request. Settings are replaced on the loading
// thread while requests read them: each request takes one snapshot.
#pragma once

#include <any>
#include <memory>
#include <mutex>
#include <string>

#include "corekit/object.h"
#include "hux/goutils/db-utils/db_helper.h"
#include "hux/plg/plgbase/inner_plug.h"
#include "vek-plugs/dbs/uri_task.h"

namespace dbs {

// The check plugin of a handler ("check": an id or {"id"}, "check.args").
class DbsCheckHandle {
 public:
  void ReloadConf(const wrapper::SuperValue& conf);
  // true when the request may go on; false when the check stopped it (and
  // replied, or left the reply to the check plugin).
  bool Pass(uri_task& task);
  void Release();

 private:
  plgbase::InnerPlug plug_;
  std::mutex mu_;
  wrapper::SuperValue args_;  // guarded by mu_
};

// The uri_task* of Execute's arguments, or null.
uri_task* TaskOf(const corekit::Args& args);
// The configuration tree of ReloadConf's arguments, or none.
wrapper::SuperValue ConfOf(const corekit::Args& args);

// One request's access object on a datasource, with the statement trace
// ("sql:%s, err:%s\n" for a failed statement, "%s\n" for another) when on.
// The reply text of a failed statement (db_utils::ReplyErrorText): a
// server's own text goes to the plugin's log instead.
std::string FailureText(const uri_task& task, const corekit::Error& err);

// The rows of a query handler's statement, read one row past the plugin's
// "max-rows" at most and refused when over it, so that a long result costs
// no more than the bound.
std::pair<db_utils::SqlRowsPtr, corekit::Error> QueryRows(const uri_task& task, db_utils::DBHelper& h,
                                                          const std::string& sql);
// The same with the bound given (0 none): every reader of rows reads so.
std::pair<db_utils::SqlRowsPtr, corekit::Error> QueryCapped(db_utils::DBHelper& h, const std::string& sql, int64_t cap);

struct RequestDB {
  RequestDB(const std::string& datasource, bool trace);
  db_utils::DBHelper h;
  std::string dbtype;
  std::string trace;
  bool tracing;
  RequestDB(const RequestDB&) = delete;
  RequestDB& operator=(const RequestDB&) = delete;
  ~RequestDB() { h.Close(); }
};

// The refusal of a reply of n bytes when over max ("max-reply-bytes"):
// "应答长度超出上限(max字节)".
corekit::Error ReplyFits(size_t n, int64_t max);
// At least the bytes text takes as a JSON string, quotes included, however
// the writer escapes it (control characters, markup, non-ASCII).
size_t JSONTextBytes(std::string_view text);
// At least the bytes of the rows as a JSON array of objects named by
// columns (pretty: indented on lines, names with dots nested), measured
// before anything is built; the rows are rewound.
size_t RowsJSONBytes(db_utils::SqlRows& rows, const std::vector<std::string>& columns, bool pretty = false);
// A handler's reply bound: the plugin's "max-reply-bytes".
corekit::Error TaskReplyFits(const uri_task& task, size_t n);

// The column value as a JSON member takes it: NULL as "" (or none when
// nullAsEmpty is false), a one-byte 0/1 as a flag, bytes as text, a time
// as its text with up to three fraction digits.
void SetCell(wrapper::SuperValue& target, const std::string& path, const std::any& v, bool nullAsEmpty);

// Every occurrence of from in text replaced by to, and the length that
// makes, known before anything is built. from is not empty.
std::string Replaced(std::string_view text, std::string_view from, std::string_view to);
size_t ReplacedSize(std::string_view text, std::string_view from, std::string_view to);

// Pairs "old=new;..." applied to a column name.
std::string MapColumn(const corekit::StrMap& map, std::string name);

// Standard Base64 with "=" fill; the URL-safe alphabet without fill.
std::string Base64Std(std::string_view bytes);
std::string Base64RawURL(std::string_view bytes);

// false, after replying the refusal, for a datasource the request names
// (asked) that is neither the handler's own (configured, or the plugin's
// default) nor listed by the plugin; true for none.
bool AskedAllowed(uri_task& task, const std::string& configured, const std::string& asked);

// The first datasource that is not empty.
std::string FirstOf(std::initializer_list<std::string> names);

// A handler object: the contract plus the object the registry hands out.
class DbsHandleObject : public corekit::Object, public DbsHandleIntf {
 public:
  corekit::Error Close() override { return {}; }
};

}  // namespace dbs
