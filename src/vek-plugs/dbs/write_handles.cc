#include "vek-plugs/dbs/write_handles.h"

#include "corekit/bytes.h"
#include "corekit/time_text.h"
#include "hux/MyProj/PrjDBUtils/ignore_fields.h"
#include "hux/MyProj/PrjDBUtils/json_table_write.h"
#include "hux/goutils/db-utils/rec_update_builder.h"
#include "hux/goutils/db-utils/sql_ident.h"
#include "hux/goutils/utils/convert.h"
#include "hux/goutils/utils/encoders.h"
#include "hux/goutils/utils/named_values.h"
#include "hux/goutils/utils/placeholder_values.h"
#include "hux/goutils/utils/random_text.h"
#include "hux/goutils/utils/time_helpers.h"
#include "hux/plg/plgdb/sql_template.h"
#include "vek-plugs/dbs/dbs_plg.h"
#include "vek-plugs/dbs/sql_fill.h"

namespace dbs {
namespace {

void Reply(PrjHttpUtils::HttpRec& rec, const RequestDB& db, bool trace, int64_t code, const std::string& msg) {
  if (trace && db.tracing) rec.Resp.SetKeyString("trace", db.trace);
  rec.Resp.SetKeyInt("code", code);
  if (code != 0) rec.Resp.SetKeyString("msg", msg);
  rec.ResponseAsJSON();
}

// The configured statement with the request's values; (rows, error).
std::pair<int64_t, corekit::Error> RunStatement(uri_task& task, RequestDB& db, const std::string& sql) {
  task.t0 = corekit::Now();
  checkTaskArgs(task);
  auto [text, err] = checkProcessSQL(sql, task, db.dbtype, SqlOrigin::kConfigured);
  if (err) return {0, err};
  return db.h.ExecuteEx(text);
}

// The request's record: "data", else the body; an object gets the
// "args.<name>" URL parameters.
wrapper::SuperValue RequestRecord(uri_task& task) {
  wrapper::SuperValue body = task.req->Req;
  wrapper::SuperValue rec = body.Exists("data") ? body.ValueByName("data") : body;
  if (rec.IsObject()) args2JSON(*task.req, rec);
  return rec;
}

void EachRecord(const wrapper::SuperValue& recs, const std::function<void(wrapper::SuperValue)>& fn) {
  if (recs.IsArray()) {
    for (int64_t i = 0; i < recs.Length(); i++) fn(recs.ValueByIndex(i));
  } else {
    fn(recs);
  }
}

// The template's "$$name$$" values, then its members into each record.
void ApplyTempl(uri_task& task, const std::string& templ, const wrapper::SuperValue& recs) {
  if (templ.empty()) return;
  using Found = std::pair<bool, std::any>;
  const std::string text = utils::ReplacePlaceholderFunc(templ, "$$", "$$", [&](const std::string& name) -> Found {
    if (name == "now") return {true, corekit::DateTimeString(task.t0)};
    if (name == "date") return {true, utils::DateString(task.t0)};
    if (name == "uuid") return {true, NewID()};
    if (task.vars && task.vars.Exists(name)) return {true, MemberText(task.vars.ValueByName(name))};
    return utils::InvokeFactoryVarFunc(name);
  });
  auto [t, err] = wrapper::NewSVFromBuf(text);
  if (err || !t || !t.IsObject()) return;
  EachRecord(recs, [&](wrapper::SuperValue r) {
    if (r.IsObject()) r.CopyFrom(t);
  });
}

std::vector<std::string> SplitSemicolons(const std::string& text) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at <= text.size()) {
    size_t end = text.find(';', at);
    if (end == std::string::npos) end = text.size();
    if (end > at) out.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

// The "wlfields" projection: its entries, then the key fields, each a name
// or target=source.
wrapper::SuperValue WhiteListed(const wrapper::SuperValue& rec, const std::string& wl, const std::string& keys) {
  wrapper::SuperValue out = wrapper::NewSVObject();
  for (const std::string& list : {wl, keys}) {
    for (const std::string& entry : SplitSemicolons(list)) {
      const size_t eq = entry.find('=');
      const std::string target = entry.substr(0, eq);
      const std::string source = eq == std::string::npos ? entry : entry.substr(eq + 1);
      if (rec.Exists(source)) out.SetKeyRecord(target, rec.ValueByName(source));
    }
  }
  return out;
}

// A text value of a record-list field: "null" is NULL, placeholders resolved.
std::any TextValue(const db_utils::SqlColumnType& col, const std::string& text) {
  if (col.DatabaseTypeName == "GUID" && text.empty()) return {};
  std::string v = checkParseVal(text);
  if (v == "null") return {};
  return v;
}

// Sets the builder's fields from one record of a record list.
corekit::Error SetFields(const std::shared_ptr<DbsPlg>& owner, db_utils::RecUpdateUpbuilder& b,
                         const db_utils::ColumnTypes& columns, const wrapper::SuperValue& r) {
  corekit::Error err;
  r.Range([&](std::string_view name, const wrapper::SuperValue& v) {
    if (name == "__type") return true;
    std::string colname(name);
    if (v.IsObject() && !v.StringByName("id", "").empty()) colname = v.StringByName("id", "");
    const db_utils::SqlColumnType* col = db_utils::FindColumnByName(columns, colname);
    if (col == nullptr) return true;
    if (v.IsObject()) {
      if (v.Exists("oldValue")) b.SetOldValue(col->Name, v.ValueByName("oldValue").Variant());
      const char* key = v.Exists("newValue") ? "newValue" : v.Exists("value") ? "value" : nullptr;
      if (key == nullptr) return true;
      const std::string text = v.StringByName(key, "");
      if (!text.empty() && v.StringByName("type", "") == "blob") {
        auto [bytes, derr] = utils::Base64Decode(text);
        if (derr) {
          owner->LogWarnMessage(1, "[%s]BASE64接吗异常:%s, data:%s", col->Name, derr.Error(), text);
          err = corekit::Errorf("BASE64解码异常:%s", derr.Error());
          return false;
        }
        b.SetValue(col->Name, corekit::Bytes(std::move(bytes)));
        return true;
      }
      b.SetValue(col->Name, TextValue(*col, text));
    } else if (v.IsString()) {
      b.SetValue(col->Name, TextValue(*col, v.String()));
    } else if (v.IsArray()) {
      b.SetValue(col->Name, v.AsJSONBytesEx(false, false));
    } else {
      b.SetValue(col->Name, v.Variant());
    }
    return true;
  });
  return err;
}

std::string StepID(const wrapper::SuperValue& step) {
  std::string id = step.StringByName("id", "");
  return id.empty() ? utils::RandNumString(3) : id;
}

}  // namespace

// --- common ---

WriteSettings WriteSettings::From(const wrapper::SuperValue& c) {
  WriteSettings s;
  s.datasource = c.StringByName("datasource", "");
  s.sql = c.StringByName("sql", "");
  s.table = c.StringByName("table", "");
  s.templ = c.StringByName("templ", "");
  s.keyfields = c.StringByName("keyfields", "");
  s.blfields = c.StringByName("blfields", "");
  s.wlfields = c.StringByName("wlfields", "");
  s.tracesql = c.IntByName("tracesql", 0);
  return s;
}

std::any WriteHandle::ReloadConf(const corekit::Args& args) {
  wrapper::SuperValue c = ConfOf(args);
  if (!c) return {};
  check_.ReloadConf(c);
  std::lock_guard lock(mu_);
  s_ = WriteSettings::From(c);
  return {};
}

corekit::Error WriteHandle::Close() {
  check_.Release();
  return {};
}

WriteSettings WriteHandle::snap() const {
  std::lock_guard lock(mu_);
  return s_;
}

bool WriteHandle::begin(uri_task* task, bool needConf) {
  if (task == nullptr || task->req == nullptr || !task->owner) return false;
  task->vars = wrapper::NewSVObject();
  if (needConf && (!task->sender || !task->sender->Conf())) {
    task->req->ResponseJSONValues("code", -1, "msg", "配置异常:缺少配置");
    return false;
  }
  return check_.Pass(*task);
}

std::pair<db_utils::ColumnTypes, corekit::Error> CheckedColumns(RequestDB& db, const std::string& table,
                                                                const std::string& keys) {
  if (auto err = db_utils::CheckTableName(table)) return {{}, err};
  auto [columns, err] = db.h.GetColumns(table);
  if (err) return {{}, err};
  std::vector<std::string> names;
  for (const auto& c : columns) names.push_back(c.Name);
  std::vector<std::string> keyList;
  for (const std::string& k : db_utils::SplitKeyFields(keys)) {
    if (!k.empty()) keyList.push_back(k);
  }
  if (auto kerr = plgdb::CheckColumnsKnown(keyList, names)) return {{}, kerr};
  return {columns, {}};
}

// --- exec ---

std::any DbsHandle_Exec::Execute(const corekit::Args& args) {
  uri_task* task = TaskOf(args);
  if (!begin(task, true)) return {};
  const WriteSettings s = snap();
  RequestDB db(FirstOf({s.datasource, task->owner->DefaultDatasource()}), s.tracesql == 1);
  auto [n, err] = RunStatement(*task, db, s.sql);
  if (err) {
    Reply(*task->req, db, false, -1, FailureText(*task, err));
    return {};
  }
  task->req->Resp.SetKeyInt("upcnt", n);
  Reply(*task->req, db, true, 0, "");
  return {};
}

std::any Dbs_Exec(const corekit::Args& args) {
  uri_task* task = TaskOf(args);
  if (task == nullptr || task->req == nullptr || !task->owner) return {};
  wrapper::SuperValue conf = task->sender ? task->sender->Conf() : wrapper::SuperValue();
  if (!conf) {
    task->req->ResponseJSONValues("code", -1, "msg", "缺少配置");
    return {};
  }
  const WriteSettings s = WriteSettings::From(conf);
  if (s.sql.empty()) {
    task->req->ResponseJSONValues("code", -1, "msg", "配置异常:缺少sql");
    return {};
  }
  RequestDB db(FirstOf({s.datasource, task->owner->DefaultDatasource()}), s.tracesql == 1);
  auto [n, err] = RunStatement(*task, db, s.sql);
  if (!err) task->req->Resp.SetKeyInt("cnt", n);
  Reply(*task->req, db, true, err ? -1 : 0, FailureText(*task, err));
  return {};
}

// --- insert, update ---

std::any DbsHandle_Insert::Execute(const corekit::Args& args) {
  uri_task* task = TaskOf(args);
  if (!begin(task, false)) return {};
  const WriteSettings s = snap();
  if (s.table.empty()) {
    task->req->ResponseJSONValues("code", -1, "msg", "配置异常:缺少table和keyfields");
    return {};
  }
  RequestDB db(FirstOf({s.datasource, task->owner->DefaultDatasource()}), s.tracesql == 1);
  task->t0 = corekit::Now();
  wrapper::SuperValue rec = RequestRecord(*task);
  ApplyTempl(*task, s.templ, rec);
  corekit::Error err = PrjDBUtils::Insert2DB(db.h, rec, s.table);
  if (!err) task->req->Resp.SetKeyRecord("data", rec);
  Reply(*task->req, db, true, err ? -1 : 0, FailureText(*task, err));
  return {};
}

std::any DbsHandle_Update::Execute(const corekit::Args& args) {
  uri_task* task = TaskOf(args);
  if (!begin(task, true)) return {};
  const WriteSettings s = snap();
  if (s.table.empty() || s.keyfields.empty()) {
    task->req->ResponseJSONValues("code", -1, "msg", "配置异常:缺少table和keyfields");
    return {};
  }
  RequestDB db(FirstOf({s.datasource, task->owner->DefaultDatasource()}), s.tracesql == 1);
  task->t0 = corekit::Now();
  wrapper::SuperValue recs = RequestRecord(*task);
  EachRecord(recs, [&](wrapper::SuperValue r) { PrjDBUtils::RemoveIgnoredFields(r, s.blfields); });
  ApplyTempl(*task, s.templ, recs);
  if (!s.wlfields.empty()) {
    if (recs.IsArray()) {
      wrapper::SuperValue list = wrapper::NewSVArray();
      EachRecord(recs, [&](wrapper::SuperValue r) { list.ArrayAppendValue(WhiteListed(r, s.wlfields, s.keyfields)); });
      recs = list;
    } else {
      recs = WhiteListed(recs, s.wlfields, s.keyfields);
    }
  }
  auto [n, err] = PrjDBUtils::Update2DBEx(db.h, recs, s.table, s.keyfields);
  if (!err) task->req->Resp.SetKeyInt("upcnt", n);
  Reply(*task->req, db, true, err ? -1 : 0, FailureText(*task, err));
  return {};
}

// --- dss.update ---

corekit::Error updateitem(uri_task& task, RequestDB& db, const wrapper::SuperValue& step, const std::string& table,
                          const std::string& keys, wrapper::SuperValue& reply, const std::string& id) {
  int64_t ins = 0, upd = 0, del = 0;
  corekit::Error err;
  auto [columns, cerr] = CheckedColumns(db, table, keys);
  if (cerr) err = cerr;
  wrapper::SuperValue list = step.ValueByName("list");
  for (int64_t i = 0; !err && i < list.Length(); i++) {
    wrapper::SuperValue r = list.ValueByIndex(i);
    db_utils::RecUpdateUpbuilder b;
    b.DbType = db.dbtype;
    if ((err = SetFields(task.owner, b, columns, r))) break;
    const std::string type = r.StringByName("__type", "");
    std::string sql;
    int64_t* count = nullptr;
    if (type == "update") {
      sql = b.BuildUpdate(table, keys), count = &upd;
    } else if (type == "insert") {
      sql = b.BuildInsert(table), count = &ins;
    } else if (type == "delete") {
      sql = b.BuildDelete(table, keys), count = &del;
    } else {
      task.owner->LogWarnMessage(1, "未知的更新类型:%s, data:%s", type, r.AsJSONBytesEx(false, false));
      continue;
    }
    if (sql.empty()) continue;
    auto [n, xerr] = db.h.ExecuteEx(sql);
    if (xerr) {
      err = xerr;
      break;
    }
    if (n >= 1) (*count)++;
  }
  reply.SetKeyString(id, corekit::Sprintf("%d/%d/%d", ins, upd, del));
  return err;
}

corekit::Error execitem(uri_task& task, RequestDB& db, const wrapper::SuperValue& step, wrapper::SuperValue& reply,
                        const std::string& id) {
  wrapper::SuperValue spec = step.ValueByName("sql");
  auto [sql, lerr] = GetSQL(task, spec, db.dbtype);
  if (sql.empty()) {
    if (lerr) return corekit::Errorf("执行SQL异常:加载SQL异常, %s", lerr.Error());
    return corekit::Errorf("执行SQL异常:加载SQL失败(%s)", spec ? spec.AsJSONBytesEx(false, false) : "null");
  }
  // A step's statement is the request's, even when read from a file: its
  // replacement lists are.
  auto [text, ferr] = checkProcessSQL(sql, task, db.dbtype, SqlOrigin::kRequest);
  if (ferr) return ferr;
  auto [n, err] = db.h.ExecuteEx(text);
  if (err) return err;
  reply.SetKeyInt(id, n);
  return {};
}

std::any DbsHandle_DSSUpdate::Execute(const corekit::Args& args) {
  uri_task* task = TaskOf(args);
  if (!begin(task, true)) return {};
  PrjHttpUtils::HttpRec& rec = *task->req;
  const WriteSettings s = snap();
  const std::string asked = rec.QryAsString("datasource", "");
  if (!AskedAllowed(*task, s.datasource, asked)) return {};
  RequestDB db(FirstOf({s.datasource, asked, task->owner->DefaultDatasource()}), s.tracesql == 1);
  const bool trans = rec.QryAsBool("withtrans", true);
  task->t0 = corekit::Now();
  checkTaskArgs(*task);
  wrapper::SuperValue reply = rec.Resp;
  auto finish = [&](const std::string& failure) {
    reply.SetKeyInt("code", failure.empty() ? 0 : -1);
    if (!failure.empty()) reply.SetKeyString("msg", failure);
    if (db.tracing) reply.SetKeyString("trace", db.trace);
    rec.ResponseAsJSON();
    return std::any();
  };
  wrapper::SuperValue steps = rec.Req.ValueByName("list");
  if (!steps) return finish("提交参数非法:没有指定要更新的数据[list]");
  if (trans) {
    if (auto err = db.h.BeginTrans()) return finish("开启事务失败:" + FailureText(*task, err));
  }
  corekit::Error err;
  steps.Range([&](std::string_view, const wrapper::SuperValue& step) {
    const std::string id = StepID(step);
    if (step.Exists("list")) {
      std::string table = s.table, keys = s.keyfields;
      if (table.empty()) {
        table = step.StringByName("__updateTable", "");
        keys = step.StringByName("__keyFields", "");
        err = db_utils::CheckRequestTableName(table);
      }
      if (!err) err = updateitem(*task, db, step, table, keys, reply, id);
    } else if (step.Exists("sql")) {
      err = execitem(*task, db, step, reply, id);
    }
    return !err;
  });
  if (err) {
    if (trans) db.h.Rollback();
    return finish(FailureText(*task, err));
  }
  if (trans) {
    if (auto cerr = db.h.Commit()) return finish("提交事务异常:" + FailureText(*task, cerr));
  }
  return finish("");
}

// --- fdt.update ---

std::pair<int64_t, corekit::Error> DbsHandle_FdtUpdate::innerDeltaUpdate(RequestDB& db,
                                                                        const wrapper::SuperValue& item) {
  const std::string table = item.StringByName("uptable", "");
  if (table.empty()) return {0, {}};
  wrapper::SuperValue delta = item.ValueByName("delta");
  if (delta && delta.IsString()) {
    auto [parsed, perr] = wrapper::NewSVFromBuf(delta.String());
    if (perr) return {0, {}};
    delta = parsed;
  }
  if (!delta) return {0, {}};
  if (auto terr = db_utils::CheckRequestTableName(table)) return {0, terr};
  const std::string keys = item.StringByName("keyfields", "");
  auto [columns, err] = CheckedColumns(db, table, keys);
  if (err) return {0, err};
  int64_t total = 0;
  corekit::Error ferr;
  delta.Range([&](std::string_view, const wrapper::SuperValue& record) {
    db_utils::RecUpbuilderEx b;
    b.ConfigUptable(table);
    b.ConfigKeyFields(keys);
    auto [n, uerr] = PrjDBUtils::UpdateDelta2DB(db.h, columns, b, record);
    total += n;
    ferr = uerr;
    return !uerr;
  });
  return {total, ferr};
}

std::any DbsHandle_FdtUpdate::Execute(const corekit::Args& args) {
  uri_task* task = TaskOf(args);
  if (task == nullptr || task->req == nullptr || !task->owner) return {};
  PrjHttpUtils::HttpRec& rec = *task->req;
  wrapper::SuperValue list = rec.Req.ValueByName("list");
  if (!list || !(list.IsObject() || list.IsArray()) || list.Length() == 0) {
    rec.ResponseJSONValues("code", -1, "msg", "没有需要更新的数据");
    return {};
  }
  const WriteSettings s = snap();
  const std::string asked = rec.Req.StringByName("datasource", "");
  if (!AskedAllowed(*task, s.datasource, asked)) return {};
  RequestDB db(FirstOf({asked, s.datasource, task->owner->DefaultDatasource()}), false);
  const bool trans = !db.h.BeginTrans();
  int64_t total = 0;
  std::string failure;
  list.Range([&](std::string_view name, const wrapper::SuperValue& item) {
    auto [n, err] = innerDeltaUpdate(db, item);
    total += n;
    if (err) failure = corekit::Sprintf("更新[%s]出现异常:%s", item.StringByName("id", std::string(name)), FailureText(*task, err));
    return !err;
  });
  if (!failure.empty()) {
    if (trans) db.h.Rollback();
    rec.ResponseJSONValues("code", -1, "msg", failure);
    return {};
  }
  // Success is told only once the changes are kept.
  if (trans) {
    if (auto err = db.h.Commit()) {
      rec.ResponseJSONValues("code", -1, "msg", "提交事务异常:" + FailureText(*task, err));
      return {};
    }
  }
  rec.ResponseJSONValues("code", 0, "upcnt", total);
  return {};
}

}  // namespace dbs
