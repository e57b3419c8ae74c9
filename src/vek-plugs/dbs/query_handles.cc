/*
 * Answers requests from database rows through four handlers of one shape. ReloadConf fills a new
 * Settings and swaps it in under mu_; Execute starts with Begin, copies the settings once, picks a
 * datasource, runs the statement and replies. The size of an answer is checked before it is sent,
 * and for rows before the JSON is built. DbsHandleQueryVal alone carries results from one request
 * to the next, guarded by lk, which is separate from the settings lock.
 */
#include "vek-plugs/dbs/query_handles.h"

#include <fcntl.h>

#include <cstdint>

#include "corekit/clip_text.h"
#include "hux/MyProj/PrjDBUtils/rows_json.h"
#include "hux/goutils/utils/confined_path.h"
#include "qvsvalue/tree_bounds.h"
#include "vek-plugs/dbs/dbs_plg.h"
#include "vek-plugs/dbs/sql_fill.h"
#include "vek-plugs/dbs/sql_files.h"

namespace dbs {
namespace {

// Settings read by every handler: their owner takes them under its lock.
template <class S>
S Locked(std::mutex& mu, const S& s) {
  // The copy is made while the lock is held, so a reload cannot change it halfway and the request
  // then works without the lock.
  std::lock_guard lock(mu);
  return s;
}

// Adds to whatever rec.Resp already holds, so members set before the failure go out with it.
void ReplyFailure(PrjHttpUtils::HttpRec& rec, const RequestDB& db, const std::string& msg) {
  if (db.tracing) rec.Resp.SetKeyString("trace", db.trace);
  rec.Resp.SetKeyInt("code", -1);
  rec.Resp.SetKeyString("msg", msg);
  rec.ResponseAsJSON();
}

// A plain-text reply with an HTTP status, once.
void ReplyStatus(PrjHttpUtils::HttpRec& rec, int status, std::string_view text) {
  int32_t free = 0;
  // Whoever moves RespFlag from 0 to 1 owns the reply; a caller that finds it taken writes
  // nothing, so the status is not sent twice.
  if (rec.RespW == nullptr || !rec.RespFlag.compare_exchange_strong(free, 1)) return;
  rec.RespW->Header().Set("Content-Type", "text/plain; charset=utf-8");
  rec.RespW->WriteHeader(status);
  rec.RespW->Write(text);
}

// Starts a task's request: vars, the request and plugin present, the check.
bool Begin(uri_task* task, DbsCheckHandle& check) {
  // On false from this line no reply has been written here, and Execute returns at once.
  if (task == nullptr || task->req == nullptr || !task->owner) return false;
  task->vars = wrapper::NewSVObject();
  return check.Pass(*task);
}

}  // namespace

// --- query ---

DbsHandle_Query::Settings DbsHandle_Query::snap() const { return Locked(mu_, s_); }

std::any DbsHandle_Query::ReloadConf(const corekit::Args& args) {
  wrapper::SuperValue c = ConfOf(args);
  // Without a configuration the former settings stay in force.
  if (!c) return {};
  // Starting from a new Settings means that a key missing from the new configuration gets its
  // default, not its former value.
  Settings s;
  s.datasource = c.StringByName("datasource", "");
  s.sql = c.StringByName("sql", "");
  s.listField = c.StringByName("list-field", "");
  s.fieldMap.ParseKVPairsEx(c.StringByName("fieldMap", ""), "=", ";", false);
  s.tracesql = c.IntByName("tracesql", 0);
  check_.ReloadConf(c);
  std::lock_guard lock(mu_);
  s_ = std::move(s);
  return {};
}

std::any DbsHandle_Query::Execute(const corekit::Args& args) {
  uri_task* task = TaskOf(args);
  if (!Begin(task, check_)) return {};
  PrjHttpUtils::HttpRec& rec = *task->req;
  const Settings s = snap();
  if (s.sql.empty()) {
    rec.ResponseJSONValues("code", -1, "msg", "配置异常:缺少sql");
    return {};
  }
  RequestDB db(FirstOf({s.datasource, task->owner->DefaultDatasource()}), s.tracesql == 1);
  checkTaskArgs(*task);
  task->t0 = corekit::Now();
  auto [sql, ferr] = checkProcessSQL(s.sql, *task, db.dbtype, SqlOrigin::kConfigured);
  // The array is made before the statement runs. With a list-field it sits in rec.Resp, so a
  // result of no rows still answers an empty list there; without one it stands alone and becomes
  // the whole reply.
  wrapper::SuperValue list = s.listField.empty() ? wrapper::NewSVArray() : rec.Resp.ForceArrayByPath(s.listField);
  // A statement that could not be filled never reaches the database; its error takes the same path
  // as a failed query.
  auto [rows, err] =
      ferr ? std::pair<db_utils::SqlRowsPtr, corekit::Error>{nullptr, ferr} : QueryRows(*task, db.h, sql);
  if (err) {
    ReplyFailure(rec, db, FailureText(*task, err));
    return {};
  }
  // Names are mapped before measuring, because the new names are what each JSON object repeats.
  // With "id=key", column id is counted and written as key.
  std::vector<std::string> columns;
  for (const std::string& c : rows->Columns()) columns.push_back(MapColumn(s.fieldMap, c));
  // Measuring walks the rows and rewinds them, so the loop below starts again at the first row.
  if (corekit::Error ferr = TaskReplyFits(*task, RowsJSONBytes(*rows, columns))) {
    ReplyFailure(rec, db, ferr.Error());
    return {};
  }
  while (rows->Next()) {
    wrapper::SuperValue obj = list.AppendObject();
    const auto& values = rows->Values();
    for (size_t i = 0; i < values.size() && i < columns.size(); i++) SetCell(obj, columns[i], values[i], true);
  }
  if (s.listField.empty()) {
    // A bare array has no member to hold the trace, so it is left out even when tracing.
    rec.ResponseJSONValues(list);
    return {};
  }
  if (db.tracing) rec.Resp.SetKeyString("trace", db.trace);
  rec.ResponseAsJSON();
  return {};
}

// --- queryval ---

DbsHandleQueryVal::Settings DbsHandleQueryVal::snap() const { return Locked(mu_, s_); }

std::any DbsHandleQueryVal::ReloadConf(const corekit::Args& args) {
  wrapper::SuperValue c = ConfOf(args);
  if (!c) return {};
  Settings s;
  s.datasource = c.StringByName("datasource", "");
  s.sql = c.StringByName("sql", "");
  s.cacheDuration = std::chrono::seconds(c.IntByName("cacheSecs", 10));
  check_.ReloadConf(c);
  std::lock_guard lock(mu_);
  s_ = std::move(s);
  return {};
}

bool DbsHandleQueryVal::fresh(std::chrono::nanoseconds d) const {
  // The age must be below d: with 10 seconds, a value aged 9.9 is answered and one aged 10 is read
  // again. A d of 0 turns the cache off, and hasValue keeps the initial empty lastraw from being
  // answered.
  return d.count() > 0 && hasValue && corekit::SteadyNow() - lastT < d;
}

std::any DbsHandleQueryVal::Execute(const corekit::Args& args) {
  uri_task* task = TaskOf(args);
  if (!Begin(task, check_)) return {};
  PrjHttpUtils::HttpRec& rec = *task->req;
  const Settings s = snap();
  // Every outcome goes through here, so a cached failure is answered with status 500 just like a
  // new one.
  auto answer = [&](bool failed, const std::string& text) {
    if (failed) {
      ReplyStatus(rec, 500, text);
    } else {
      rec.ResponseBuf(text);
    }
    return std::any();
  };
  if (s.sql.empty()) return answer(true, "invalid config");
  std::unique_lock lock(lk);
  // lastraw is passed by reference, so lk stays held until answer returns.
  if (fresh(s.cacheDuration)) return answer(failed_, lastraw);
  if (running_) {
    // Few wait for the statement under way; the others are refused at once.
    if (waiters_ >= kMaxWaiters) {
      // With four requests waiting, the fifth ends here. The reply uses a fixed text and no
      // guarded state, so the lock can go first.
      lock.unlock();
      return answer(true, "数据库操作失败");
    }
    // Waiting for a change of round_, and not for running_ to clear, still works when another
    // refresh starts before this thread wakes: a waiter that noted 7 is done at 8 or later.
    const uint64_t round = round_;
    waiters_++;
    const bool ended = done_.wait_for(lock, kMaxWait, [&] { return round_ != round; });
    waiters_--;
    if (!ended) {
      // Giving up does not stop the refresh, which still stores its outcome for later requests.
      lock.unlock();
      return answer(true, "数据库操作失败");
    }
    // The outcome is answered without asking fresh, so waiters get it even when the cache period
    // is 0.
    return answer(failed_, lastraw);
  }
  // Set before lk is released, so that requests arriving during the statement take the branch
  // above. A return added before it is cleared would leave later requests waiting out kMaxWait.
  running_ = true;
  lock.unlock();
  const std::string ds = FirstOf({s.datasource, task->owner->DefaultDatasource()});
  task->t0 = corekit::Now();
  std::string text;
  bool failed = false;
  {
    // The block closes the database access before lk is taken again.
    RequestDB db(ds, false);
    auto [v, err] = db.h.GetFirstValAsString(s.sql, "");
    // A value over the reply bound becomes a failure, and its refusal text is what gets cached.
    if (!err) err = TaskReplyFits(*task, v.size());
    failed = static_cast<bool>(err);
    text = failed ? FailureText(*task, err) : std::move(v);
  }
  lock.lock();
  lastraw = text;
  failed_ = failed;
  lastT = corekit::SteadyNow();
  hasValue = true;
  running_ = false;
  // Changed under lk together with the outcome, so a waiter that sees the new round also sees the
  // new text.
  round_++;
  lock.unlock();
  done_.notify_all();
  // Uses the local text, since lastraw may already be changing once lk is released.
  return answer(failed, text);
}

// --- web.query ---

DbsHandle_WebQuery::Settings DbsHandle_WebQuery::snap() const { return Locked(mu_, s_); }

std::any DbsHandle_WebQuery::ReloadConf(const corekit::Args& args) {
  wrapper::SuperValue c = ConfOf(args);
  if (!c) return {};
  Settings s;
  s.datasource = c.StringByName("datasource", "");
  s.listField = c.StringByName("list-field", "");
  s.defaultColumns = c.IntByName("default-columns", 1);
  s.tracesql = c.IntByName("tracesql", 0);
  std::string home = c.StringByName("preloadfile-home", "");
  for (char& ch : home) {
    if (ch == '\\') ch = '/';
  }
  // "C:\data" becomes "C:/data/". An empty home stays empty, as a slash added to it would name the
  // root directory.
  if (!home.empty() && home.back() != '/') home += '/';
  s.preloadHome = home;
  check_.ReloadConf(c);
  std::lock_guard lock(mu_);
  s_ = std::move(s);
  return {};
}

std::any DbsHandle_WebQuery::Execute(const corekit::Args& args) {
  uri_task* task = TaskOf(args);
  if (!Begin(task, check_)) return {};
  PrjHttpUtils::HttpRec& rec = *task->req;
  const Settings s = snap();
  const std::string asked = rec.Req.StringByName("datasource", "");
  // The refusal has already been replied when this is false.
  if (!AskedAllowed(*task, s.datasource, asked)) return {};
  // The configured datasource wins over the one asked for; DbsHandle_FdtQuery has the opposite
  // order.
  RequestDB db(FirstOf({s.datasource, asked, task->owner->DefaultDatasource()}), s.tracesql == 1);
  checkTaskArgs(*task);
  task->t0 = corekit::Now();
  auto [sql, lerr] = GetSQL(*task, rec.Req.ValueByName("sql"), db.dbtype);
  if (sql.empty()) {
    // The loader's own error text is shown only when tracesql is 1; otherwise the reply just says
    // that loading failed.
    std::string msg = !lerr ? "配置异常: 读取SQL为空"
                     : s.tracesql == 1 ? "配置异常, 读取sql异常:" + lerr.Error()
                                       : "配置异常:加载SQL失败";
    rec.ResponseJSONValues("code", -1, "msg", msg);
    return {};
  }
  // The request's path comes first, then the configured one, then "list".
  std::string path = rec.QryAsString("list-field", s.listField);
  if (path.empty()) path = "list";
  // The path may come from the request and later creates nodes in the reply, so its steps are
  // checked before any work is done with it.
  if (corekit::Error perr = qvsvalue::CheckPathSteps(path)) {
    rec.ResponseJSONValues("code", -1, "msg", "[list-field] " + perr.Error());
    return {};
  }
  wrapper::SuperValue reply;
  size_t preloaded = 0;
  const std::string preload = rec.Req.StringByName("preloadfile", "");
  if (!preload.empty()) {
    // Only a file of the configured home, opened from it with no link
    // followed on the way.
    auto [path, file, perr] = utils::OpenConfined(s.preloadHome, preload, O_RDONLY);
    // An error with code 0 refuses the request. One with another code lets it go on with no file
    // content.
    if (perr && perr.Code() == 0) {
      rec.ResponseJSONValues("code", -1, "msg", "非法的预加载文件[" + corekit::ClipText(preload, 64) + "]");
      return {};
    }
    auto [bytes, rerr] = perr ? std::pair<std::string, corekit::Error>{} : file.ReadAll(task->owner->MaxReplyBytes());
    if (rerr) {
      // SIZE_MAX serves as a length over the bound, to get the usual refusal text.
      rec.ResponseJSONValues("code", -1, "msg", TaskReplyFits(*task, SIZE_MAX).Error());
      return {};
    }
    preloaded = bytes.size();
    auto [v, verr] = wrapper::NewSVFromBuf(WithoutBOM(std::move(bytes)));
    // Content that is not a JSON object is ignored, and the reply starts from an empty object.
    if (!verr && v && v.IsObject()) reply = v;
  }
  if (!reply) reply = wrapper::NewSVObject();
  auto [rows, err] = QueryRows(*task, db.h, sql);
  if (err) {
    ReplyFailure(rec, db, FailureText(*task, err));
    return {};
  }
  // Sums all that goes into the reply: 1000 bytes of file, 50 of trace and 3000 of rows make 4050
  // to hold against the bound.
  const size_t need = preloaded + db.trace.size() + RowsJSONBytes(*rows, rows->Columns());
  if (corekit::Error ferr = TaskReplyFits(*task, need)) {
    ReplyFailure(rec, db, ferr.Error());
    return {};
  }
  if (db.tracing) reply.SetKeyString("trace", db.trace);
  if (rec.Req.IntByName("default-columns", s.defaultColumns) == 1) {
    wrapper::SuperValue cols = reply.ForceArrayByPath("columns");
    // Columns given by the preloaded file are kept; defaults are made only when there are none.
    if (cols.Length() == 0) {
      for (const std::string& c : rows->Columns()) {
        cols.AppendObject().SetKeyValues("field", c, "key", c, "title", c, "align", "center");
      }
    }
  }
  wrapper::SuperValue list = reply.ForceArrayByPath(path);
  PrjDBUtils::Rows2SV(*rows, list, true);
  rec.ResponseJSONValues(reply);
  return {};
}

// --- fdt.query ---

DbsHandle_FdtQuery::Settings DbsHandle_FdtQuery::snap() const { return Locked(mu_, s_); }

std::any DbsHandle_FdtQuery::ReloadConf(const corekit::Args& args) {
  wrapper::SuperValue c = ConfOf(args);
  if (!c) return {};
  Settings s;
  s.datasource = c.StringByName("datasource", "");
  s.strdefsize = c.IntByName("strdefsize", 255);
  s.sqlFile = c.StringByName("sql-file", "");
  s.tracesql = c.IntByName("tracesql", 0);
  check_.ReloadConf(c);
  std::lock_guard lock(mu_);
  s_ = std::move(s);
  return {};
}

// Builds one table in two passes: the column types fix a Kind for each column, then each row is
// written by those kinds. It reads on from the current position, so the rows must stand at their
// start.
wrapper::SuperValue FdtDataset(db_utils::SqlRows& rows, int64_t strdefsize) {
  wrapper::SuperValue root = wrapper::NewSVObject();
  wrapper::SuperValue manager = root.ForceByPath("FDBS.Manager");
  wrapper::SuperValue table = manager.ForceArrayByPath("TableList").AppendObject();
  table.SetKeyString("class", "Table");
  wrapper::SuperValue columns = table.ForceArrayByPath("ColumnList");
  // INT and BIGINT share kInt, because they differ only in the declared DataType and their values
  // are written alike.
  enum Kind { kBool, kBCD, kInt, kText };
  std::vector<Kind> kinds;
  for (const db_utils::SqlColumnType& t : rows.ColumnTypes()) {
    wrapper::SuperValue c = columns.AppendObject();
    c.SetKeyValues("class", "Column", "Name", t.Name);
    const std::string& n = t.DatabaseTypeName;
    if (n == "BOOL") {
      c.SetKeyString("DataType", "Boolean"), kinds.push_back(kBool);
    } else if (n == "DECIMAL") {
      c.SetKeyString("DataType", "BCD"), kinds.push_back(kBCD);
    } else if (n == "INT") {
      c.SetKeyString("DataType", "Int32"), kinds.push_back(kInt);
    } else if (n == "BIGINT") {
      c.SetKeyString("DataType", "Int64"), kinds.push_back(kInt);
    } else if (n == "TEXT") {
      c.SetKeyString("DataType", "WideMemo"), kinds.push_back(kText);
    } else {
      c.SetKeyString("DataType", "AnsiString"), kinds.push_back(kText);
      // A length of 40 is declared as 40; a length of 0 or less takes strdefsize, 255 unless
      // configured or requested otherwise.
      c.SetKeyInt("Size", t.Length > 0 ? t.Length : strdefsize);
    }
  }
  table.ForceArrayByPath("ConstraintList");
  table.ForceArrayByPath("ViewList");
  wrapper::SuperValue list = table.ForceArrayByPath("RowList");
  const auto& names = rows.Columns();
  int64_t id = 0;
  while (rows.Next()) {
    wrapper::SuperValue row = list.AppendObject();
    row.SetKeyInt("RowID", id++);
    wrapper::SuperValue orig = row.ForceByName("Original");
    const auto& values = rows.Values();
    for (size_t i = 0; i < values.size() && i < names.size(); i++) {
      const db_utils::SqlValue v{values[i]};
      // kinds, names and values share the column index, so every branch above must push exactly
      // one kind.
      switch (kinds[i]) {
        case kBool: orig.SetKeyBool(names[i], v.AsBool(false)); break;
        case kBCD: orig.SetKeyDouble(names[i], v.AsFloat64(0)); break;
        case kInt: orig.SetKeyInt(names[i], v.AsInt64(0)); break;
        case kText: orig.SetKeyString(names[i], v.AsString("")); break;
      }
    }
  }
  manager.ForceArrayByPath("RelationList");
  manager.ForceByPath("UpdatesJournal").ForceArrayByPath("Changes");
  return root;
}

std::any DbsHandle_FdtQuery::Execute(const corekit::Args& args) {
  uri_task* task = TaskOf(args);
  if (!Begin(task, check_)) return {};
  PrjHttpUtils::HttpRec& rec = *task->req;
  const Settings s = snap();
  const int64_t base64 = rec.Req.IntByName("base64", 1);
  const int64_t defsize = rec.Req.IntByName("str-defsize", s.strdefsize);
  std::string sql = rec.Req.StringByName("sql", "");
  // Moves together with sql: checkProcessSQL must be told whether the text came from the request
  // or from the configured file.
  SqlOrigin origin = SqlOrigin::kRequest;
  // The file is the handler's, never one the request names.
  if (sql.empty() && !s.sqlFile.empty()) {
    sql = LoadStringFromFile(s.sqlFile);
    origin = SqlOrigin::kConfigured;
  }
  if (sql.empty()) {
    rec.ResponseJSONValues("code", -1, "msg", "sql为空");
    return {};
  }
  const std::string asked = rec.Req.StringByName("datasource", "");
  if (!AskedAllowed(*task, s.datasource, asked)) return {};
  // Here the datasource asked for, once allowed, goes before the configured one.
  RequestDB db(FirstOf({asked, s.datasource, task->owner->DefaultDatasource()}), s.tracesql == 1);
  checkTaskArgs(*task);
  task->t0 = corekit::Now();
  auto [filled, ferr] = checkProcessSQL(sql, *task, db.dbtype, origin);
  auto [rows, err] =
      ferr ? std::pair<db_utils::SqlRowsPtr, corekit::Error>{nullptr, ferr} : QueryRows(*task, db.h, filled);
  if (db.tracing) rec.Resp.SetKeyString("trace", db.trace);
  if (err) {
    ReplyFailure(rec, db, FailureText(*task, err));
    return {};
  }
  // The dataset: each row with its id and names, then base64 of it all.
  size_t need = RowsJSONBytes(*rows, rows->Columns()) + 64 * static_cast<size_t>(rows->RowCount()) +
                256 * rows->Columns().size() + 512;
  // Base64 turns 3 bytes into 4 characters, and the extra 4 cover a partial group: 3001 bytes give
  // 1000 * 4 + 4 = 4004.
  if (base64 == 1) need = need / 3 * 4 + 4;
  if (corekit::Error ferr = TaskReplyFits(*task, need)) {
    ReplyFailure(rec, db, ferr.Error());
    return {};
  }
  const std::string text = FdtDataset(*rows, defsize).AsJSONBytesEx(false, false);
  rec.Resp.SetKeyInt("code", 0);
  // The dataset travels as a string inside the reply, not as nested JSON, in either form.
  rec.Resp.SetKeyString("data", base64 == 1 ? Base64Std(text) : text);
  rec.ResponseAsJSON();
  return {};
}

}  // namespace dbs
