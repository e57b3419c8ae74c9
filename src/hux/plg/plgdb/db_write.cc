// The write side of "db.base": update, update-or-insert, insert, delete and
// batches of a resource's write section.
#include "hux/MyProj/PrjDBUtils/ignore_fields.h"
#include "hux/goutils/db-utils/rec_update_builder.h"
#include "hux/goutils/db-utils/sql_ident.h"
#include "hux/plg/plgdb/plg_db_base.h"

namespace plgdb {
namespace {

const char* const kNoKeyValue = "更新参数不完整:缺少更新主键对应的值!";

bool HasKeyValues(const wrapper::SuperValue& rec, std::string_view keys) {
  for (const std::string& k : db_utils::SplitKeyFields(keys)) {
    if (!rec.Exists(k) || rec.StringByName(k, "").empty()) return false;
  }
  return true;
}

// A default's value: text through the lookup step (built-in values only),
// anything else as it is.
std::any DefaultValue(const wrapper::SuperValue& v, PlgDBParam& p) {
  if (!v.IsString()) return v.Variant();
  SqlTemplate t(v.String(), "", false);
  CheckProcessVar(t, p);
  return t.Text();
}

// Defaults into the record: all of them, or only for fields it lacks.
void RecordDefaults(wrapper::SuperValue& rec, const wrapper::SuperValue& defaults, bool replace, PlgDBParam& p) {
  defaults.Range([&](std::string_view name, const wrapper::SuperValue& v) {
    if (replace || !rec.Exists(name)) rec.SetKeyValue(name, DefaultValue(v, p));
    return true;
  });
}

// Defaults into a statement's values for fields not yet among them; stored
// in the record too when rec is given.
void BuilderDefaults(db_utils::RecUpdateUpbuilder& b, wrapper::SuperValue* rec, const wrapper::SuperValue& defaults,
                     bool asText, PlgDBParam& p) {
  defaults.Range([&](std::string_view name, const wrapper::SuperValue& v) {
    const std::string n(name);
    if (b.Exists(n) || (rec && rec->Exists(n))) return true;
    std::any value = DefaultValue(v, p);
    if (asText) value = ValueText(value).empty() ? v.String() : ValueText(value);
    if (rec) rec->SetKeyValue(n, value);
    b.SetValue(n, value);
    return true;
  });
}

OpResult Written(PlgDBUpdateParam& p, const db_utils::ExecResult& r) {
  if (r.err) return {kErrDB, r.err};
  p.Resp.SetKeyInt("upcnt", r.n);
  return {};
}

// The names a record gives in "__update" and "__insert" must be columns of
// the table: they reach the statement as names.
OpResult CheckControlColumns(PlgDBUpdateParam& p, const wrapper::SuperValue& rec) {
  std::vector<std::string> names;
  for (const char* control : {"__update", "__insert"}) {
    rec.ValueByName(control).Range([&](std::string_view name, const wrapper::SuperValue&) {
      names.emplace_back(name);
      return true;
    });
  }
  if (names.empty()) return {};
  auto [columns, err] = p.Dao->DBConn->GetColumnsByTable(p.table);
  if (err) return {kErrDB, err};
  if (auto bad = CheckColumnsKnown(names, columns)) return {kErrDB, bad};
  return {};
}

}  // namespace

OpResult PlgDBBase::checkReadDBRes(PlgDBUpdateParam& p) {
  auto [def, found] = findDefinition(p);
  if (found.err) return found;
  if (p.DataSourceid.empty()) p.DataSourceid = Snapshot().Default_datasourceid;
  const std::string ds = def.StringByName("__datasource", "");
  if (!ds.empty()) p.DataSourceid = ds;
  if (!p.Resp) p.Resp = wrapper::NewSVObject();
  if (OpResult r = prepareDao(p); r.err) return r;
  p.Dao->AfterUpdateFuncEx = [this, &p](PrjDBUtils::DaoUpdateRecord& up) {
    if (up.Upcnt <= 0) return;
    if (p.HttpReq && p.HttpReq->AfterUpdate) p.HttpReq->AfterUpdate(p, up);
    if (OnAfterUpdateFunc) OnAfterUpdateFunc(p, up.Data, up.Uptype);
  };
  p.UpConf = def.ValueByName("$update");
  if (!p.UpConf) return {kErrConf, corekit::Errorf("配置非法[%s],找不到对应的[$update]配置", p.ResID)};
  auto [pass, refusal] =
      CheckVarByResConf(p.UpConf.Exists("check") ? p.UpConf.ValueByName("check") : def.ValueByName("check"), p);
  if (!pass) return {refusal.code, corekit::NewError(refusal.msg)};
  p.table = p.UpConf.StringByName("table", "");
  p.keyfields = p.UpConf.StringByName("keyfields", "");
  p.ignoreupdatefields = p.UpConf.StringByName("ignoreupdatefields", "");
  p.ignoreinsertfields = p.UpConf.StringByName("ignoreinsertfields", "");
  p.tracesql = p.UpConf.AsInt64("__tracesql", 0);
  p.trans = p.UpConf.AsBool("trans", false);
  p.TraceStatements(p.tracesql);
  return {};
}

bool PlgDBBase::innerBeforeUpdate(PlgDBUpdateParam& p) {
  if (p.HttpReq && p.HttpReq->BeforeUpdate && !p.HttpReq->BeforeUpdate(p)) return false;
  if (OnBeforeUpdateRequestFunc) OnBeforeUpdateRequestFunc(p);
  return true;
}

namespace {

// Key setup: the access object's table and key fields.
OpResult KeySetup(PlgDBUpdateParam& p) {
  p.Dao->Updatetable = p.table;
  p.Dao->Keyfields = p.keyfields;
  if (p.keyfields.empty()) return {kErrRes, corekit::NewError("缺少指定更新主键!!!")};
  return {};
}

void BeginTrans(PlgDBUpdateParam& p) {
  // A transaction that cannot begin leaves the statements outside one.
  if (p.trans) (void)p.Dao->DBConn->BeginTrans();
}

}  // namespace

OpResult PlgDBBase::DBResUpdateOne(PlgDBUpdateParam& p) {
  if (OpResult r = checkReadDBRes(p); r.err || r.code) return r;
  if (OpResult r = KeySetup(p); r.err) return r;
  PrjDBUtils::RemoveIgnoredFields(p.Data, p.ignoreupdatefields);
  RecordDefaults(p.Data, p.UpConf.ValueByName("update"), false, p);
  if (!HasKeyValues(p.Data, p.keyfields)) return {kErrRes, corekit::NewError(kNoKeyValue)};
  if (OpResult r = CheckControlColumns(p, p.Data); r.err) return r;
  BeginTrans(p);
  if (!innerBeforeUpdate(p)) return {};
  return Written(p, p.Dao->UpdateEx(p.Data, "", nullptr, nullptr));
}

OpResult PlgDBBase::DBResExUpdateOne(PlgDBUpdateParam& p) {
  if (OpResult r = checkReadDBRes(p); r.err || r.code) return r;
  if (OpResult r = KeySetup(p); r.err) return r;
  if (OpResult r = CheckControlColumns(p, p.Data); r.err) return r;
  BeginTrans(p);
  if (!innerBeforeUpdate(p)) return {};
  bool refused = false;
  const db_utils::ExecResult r = p.Dao->InsertOrUpdateEx(
      p.Data, [&](db_utils::DBConn&, int kind, db_utils::RecUpdateUpbuilder& b) {
        const bool insert = kind == db_utils::kBuildInsert;
        const std::string& ignore = insert ? p.ignoreinsertfields : p.ignoreupdatefields;
        PrjDBUtils::RemoveIgnoredFields(p.Data, ignore);
        b.RemoveFields(ignore);
        BuilderDefaults(b, &p.Data, p.UpConf.ValueByName(insert ? "insert" : "update"), false, p);
        if (!insert && !HasKeyValues(p.Data, p.keyfields)) {
          // No values and no condition build no statement.
          refused = true;
          b.Clear();
        }
      });
  if (refused) return {kErrRes, corekit::NewError(kNoKeyValue)};
  return Written(p, r);
}

OpResult PlgDBBase::DBResInsertOne(PlgDBUpdateParam& p) {
  if (OpResult r = checkReadDBRes(p); r.err || r.code) return r;
  PrjDBUtils::RemoveIgnoredFields(p.Data, p.ignoreinsertfields);
  RecordDefaults(p.Data, p.UpConf.ValueByName("insert"), true, p);
  if (OpResult r = CheckControlColumns(p, p.Data); r.err) return r;
  BeginTrans(p);
  if (!innerBeforeUpdate(p)) return {};
  return Written(p, p.Dao->InsertEx2(p.Data, p.table, "", nullptr, nullptr));
}

OpResult PlgDBBase::DBResDelOne(PlgDBUpdateParam& p) {
  if (OpResult r = checkReadDBRes(p); r.err || r.code) return r;
  if (OpResult r = KeySetup(p); r.err) return r;
  if (!HasKeyValues(p.Data, p.keyfields)) return {kErrRes, corekit::NewError(kNoKeyValue)};
  BeginTrans(p);
  if (!innerBeforeUpdate(p)) return {};
  return Written(p, p.Dao->Delete(p.Data, p.keyfields, nullptr));
}

OpResult PlgDBBase::DBResBatchUpdate(PlgDBUpdateParam& p) {
  if (OpResult r = checkReadDBRes(p); r.err || r.code) return r;
  if (OpResult r = KeySetup(p); r.err) return r;
  BeginTrans(p);
  if (!innerBeforeUpdate(p)) return {};
  if (p.table.empty()) return {kErrDB, corekit::NewError("请指定更新表名")};
  const wrapper::SuperValue records = p.Data.IsArray() ? p.Data : p.Data.ValueByName("list");
  auto build = [&](db_utils::RecUpdateUpbuilder& b, int kind, const wrapper::SuperValue&) {
    const bool insert = kind == db_utils::kBuildInsert;
    b.RemoveFields(insert ? p.ignoreinsertfields : p.ignoreupdatefields);
    BuilderDefaults(b, nullptr, p.UpConf.ValueByName(insert ? "insert" : "update"), true, p);
    return true;
  };
  // A failed batch in a transaction keeps none of its records, also when
  // it ends before its failing record sent anything.
  auto fail = [&](OpResult r) {
    if (p.trans) (void)p.Dao->DBConn->RollBack();
    return r;
  };
  int64_t total = 0;
  // One record at a time, so that a record whose update has no key value
  // ends the batch before anything of it is sent.
  for (int64_t i = 0; records.IsArray() && i < records.Length(); i++) {
    const wrapper::SuperValue rec = records.ValueByIndex(i);
    if (rec.AsInt64("__uptype", 0) != db_utils::kBuildInsert && !HasKeyValues(rec, p.keyfields)) {
      return fail({kErrRes, corekit::NewError(kNoKeyValue)});
    }
    if (OpResult r = CheckControlColumns(p, rec); r.err) return fail(r);
    wrapper::SuperValue one = wrapper::NewSVArray();
    one.ArrayAppendValue(rec);
    const db_utils::ExecResult r = p.Dao->BatchUpdate(one, p.table, p.keyfields, "", "", 0, build);
    if (r.err) return fail({kErrDB, r.err});
    total += r.n;
  }
  p.Resp.SetKeyInt("upcnt", total);
  return {};
}

}  // namespace plgdb
