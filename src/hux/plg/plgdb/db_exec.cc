// The exec operation of "db.base": one statement of a resource's exec
// section, filled from the request's args under the literal rule.
#include "corekit/text_trim.h"
#include "hux/goutils/utils/logger.h"
#include "hux/plg/plgdb/plg_db_base.h"

namespace plgdb {

OpResult PlgDBBase::DBResExec(PlgDBExecParam& p) {
  auto [def, found] = findDefinition(p);
  if (found.err) return found;
  const std::string ds = def.StringByName("__datasource", "");
  if (!ds.empty()) p.DataSourceid = ds;
  if (p.DataSourceid.empty()) p.DataSourceid = Snapshot().Default_datasourceid;
  if (!p.Resp) p.Resp = wrapper::NewSVObject();
  if (OpResult r = prepareDao(p); r.err) return r;

  const std::string driver = p.Dao->DriverName;
  const std::string step = p.Req.Exists("__resstep") ? p.Req.StringByName("__resstep", "") : "$exec";
  wrapper::SuperValue section = def.ValueByName(step + "-" + driver);
  if (!section) section = def.ValueByName(step);
  if (!section) return {kErrConf, corekit::Errorf("配置非法[%s],找不到对应的[%s]配置", p.ResID, step)};
  auto [pass, refusal] =
      CheckVarByResConf(section.Exists("check") ? section.ValueByName("check") : def.ValueByName("check"), p);
  if (!pass) return {refusal.code, corekit::NewError(refusal.msg)};
  p.trans = section.AsBool("trans", false);
  p.tracesql = section.AsInt64("__tracesql", 0);
  if (p.trans) (void)p.Dao->DBConn->BeginTrans();  // the statement then runs outside one

  std::string text;
  if (section.IsObject()) {
    text = section.StringByName("sql-" + driver, "");
    if (text.empty()) text = section.StringByName("sql", "");
  } else {
    text = section.String();
  }
  SqlTemplate t(text, p.Dao->DBConn->DbType());
  ApplyArgs(t, p.Args);
  CheckProcessVar(t, p);
  const std::string sql = corekit::Trim(t.Text());
  int64_t n = 0;
  if (!sql.empty()) {
    const db_utils::ExecResult r = p.Dao->ExecuteBatchSQL({sql});
    if (r.err) {
      utils::AppLogger().WarnTypef(GetPlugID(), "sql:%s, err:%s", r.sql, r.err.Error());
      if (p.tracesql == 1) p.Resp.SetKeyString("errsql", r.sql);
      return {kErrDB, r.err};
    }
    n = r.n;
  }
  if (p.tracesql == 1) p.Resp.SetKeyString("tracesql", sql);
  p.Resp.SetKeyInt("upcnt", n);
  return {};
}

}  // namespace plgdb
