// The read side of "db.base": list and get of a resource's query section
// in its three statement styles, with paging, counts and the order rule.
#include <cmath>
#include <limits>

#include "corekit/format.h"
#include "hux/goutils/db-utils/sql_ident.h"
#include "hux/plg/plgdb/plg_db_base.h"
#include "qvsvalue/tree_bounds.h"

namespace plgdb {
namespace {

struct Window {
  bool has = false;
  int64_t offset = 0;
  int64_t rows = 0;
};

std::string Limit(const Window& w) { return corekit::Sprintf(" LIMIT %d, %d ", w.offset, w.rows); }

// The first row of a page; a page beyond any countable row starts past
// the last one, so it is empty.
int64_t PageOffset(int64_t page, int64_t pagesize) {
  int64_t offset = 0;
  if (__builtin_mul_overflow(pagesize, page - 1, &offset)) return std::numeric_limits<int64_t>::max();
  return offset;
}

std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
  for (size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size())) {
    text.replace(pos, from.size(), to);
  }
  return text;
}

bool ContainsNoCase(std::string_view text, std::string_view word) {
  return db_utils::LowerName(text).find(word) != std::string::npos;
}

// Everything one statement style needs to build its count and list.
struct QueryPlan {
  PlgDBQryParam& p;
  const wrapper::SuperValue& sel;
  std::string dbtype;
  std::string tmpl;       // the template with the section's "fields"
  std::string countText;  // empty: no count
  bool derivedCount = false;
  Window window;
};

// The condition rules of "args": "where" when given, else the other
// members (but "__fixed" and "conf").
wrapper::SuperValue ConditionRules(const wrapper::SuperValue& args) {
  return args.Exists("where") ? args.ValueByName("where") : args;
}

// The conditions: every "__fixed" text, then, when the request has args,
// each rule whose argument has a value, joined by " AND ". With lookup the
// value of an empty argument is looked up through the record.
SqlTemplate Conditions(QueryPlan& q, bool lookup) {
  const wrapper::SuperValue args = q.sel.ValueByName("args");
  SqlTemplate out("", q.dbtype);
  auto add = [&](const SqlTemplate& c) {
    if (!out.Empty()) out.Append(" AND ");
    out.Append(c);
  };
  args.ValueByName("__fixed").Range([&](std::string_view, const wrapper::SuperValue& v) {
    add(SqlTemplate(v.String(), q.dbtype));
    return true;
  });
  if (!(q.p.Args.IsObject() || q.p.Args.IsArray()) || q.p.Args.Length() == 0) return out;
  const bool explicitWhere = args.Exists("where");
  ConditionRules(args).Range([&](std::string_view name, const wrapper::SuperValue& rule) {
    if (!explicitWhere && (name == "__fixed" || name == "conf")) return true;
    const std::string n(name);
    std::string value = q.p.Args.StringByName(n, "");
    if (value.empty() && lookup) {
      auto [found, v] = q.p.GetParamVal(n);
      if (found) value = ValueText(v);
    }
    if (value.empty()) return true;
    SqlTemplate c(rule.IsObject() ? rule.StringByName("value", "") : rule.String(), q.dbtype);
    c.Replace(n, value);
    add(c);
    return true;
  });
  return out;
}

void ReplaceArgs(SqlTemplate& t, const wrapper::SuperValue& args) {
  if (!args.IsObject()) return;
  args.Range([&](std::string_view key, const wrapper::SuperValue& v) {
    t.Replace(key, v.String());
    return true;
  });
}

// Style 0: conditions added to a complete template.
std::string Style0(QueryPlan& q, bool count, const std::string& order, const Window& w) {
  const wrapper::SuperValue args = q.sel.ValueByName("args");
  const bool whereflag =
      q.sel.Exists("whereflag") ? q.sel.AsInt64("whereflag", 0) == 1 : ContainsNoCase(q.tmpl, "where");
  const SqlTemplate conds = Conditions(q, true);
  SqlTemplate t(count ? q.countText : q.tmpl, q.dbtype);
  if (!conds.Empty()) {
    t.Append((whereflag && (!count || q.derivedCount)) ? " AND " : " WHERE ");
    t.Append(conds);
  }
  if (!count && !order.empty()) t.Append(" ORDER BY " + order);
  if (!count && w.has && w.rows > 0) t.Append(Limit(w));
  const wrapper::SuperValue conf = args.ValueByName("conf");
  conf.Range([&](std::string_view name, const wrapper::SuperValue& rule) {
    if (rule.StringByName("type", "repl") == "repl") t.Replace(name, q.p.Args.StringByName(name, ""));
    return true;
  });
  if (args.Exists("conf")) CheckProcessVar(t, q.p);
  return t.Text();
}

// Styles 1 and 2: placeholders for the order, the page and (2) the
// conditions.
std::string Style12(QueryPlan& q, int64_t style, bool count, const std::string& order, const Window& w) {
  SqlTemplate t(count ? q.countText : q.tmpl, q.dbtype);
  if (style == 2) {
    const SqlTemplate conds = Conditions(q, false);
    SqlTemplate condi("", q.dbtype);
    if (!conds.Empty()) {
      condi.Append(" AND ");
      condi.Append(conds);
    }
    t.ReplaceWith("$CONDI$", condi);
  }
  const std::string orderText = order.empty() ? "" : (style == 2 ? "ORDER BY " : "") + order;
  t.ReplaceWith("$ORDERBY$", SqlTemplate(count ? "" : orderText, q.dbtype));
  t.ReplaceWith("$PAGE$", SqlTemplate(!count && w.has ? Limit(w) : "", q.dbtype));
  ReplaceArgs(t, q.p.Args);
  if (style == 1) {
    CheckProcessVar(t, q.p);
  } else {
    t.FillNames(
        [&](const std::string& name) -> std::pair<bool, std::string> {
          auto [found, v] = q.p.GetParamVal(name);
          return {found, found ? ValueText(v) : ""};
        },
        nullptr);
  }
  return t.Text();
}

std::string Statement(QueryPlan& q, int64_t style, bool count, const std::string& order, const Window& w) {
  return style == 0 ? Style0(q, count, order, w) : Style12(q, style, count, order, w);
}

}  // namespace

OpResult PlgDBBase::DBResQryList(PlgDBQryParam& p) {
  auto [def, found] = findDefinition(p);
  if (found.err) return found;
  const std::string ds = def.StringByName("__datasource", "");
  if (!ds.empty()) p.DataSourceid = ds;
  const Settings s = Snapshot();
  if (p.DataSourceid.empty()) p.DataSourceid = s.Default_datasourceid;
  if (!p.Resp) p.Resp = wrapper::NewSVObject();
  if (OpResult r = prepareDao(p); r.err) return r;
  p.Dao->MaxPackageRowCount = s.DefaultMaxPackageRowCount;
  if (OnBeforeQryRequestFunc && !OnBeforeQryRequestFunc(p)) return {};
  if (p.HttpReq && p.HttpReq->BeforeQryRequestFunc && !p.HttpReq->BeforeQryRequestFunc(p)) return {};

  const std::string driver = p.Dao->DriverName;
  wrapper::SuperValue sel = def.ValueByName("$sel-" + driver);
  if (!sel) sel = def.ValueByName("$sel");
  if (!sel) return {kErrConf, corekit::Errorf("配置非法[%s],找不到对应的[$sel]配置", p.ResID)};
  auto [pass, refusal] = CheckVarByResConf(sel.Exists("check") ? sel.ValueByName("check") : def.ValueByName("check"), p);
  if (!pass) return {refusal.code, corekit::NewError(refusal.msg)};
  p.TraceSQL = sel.AsInt64("__tracesql", 0);
  p.TraceStatements(p.TraceSQL);
  const int64_t type = sel.AsInt64("type", 0);
  if (type < 0 || type > 2) return {};
  return innerQryRes(p, sel, type);
}

OpResult PlgDBBase::innerQryRes(PlgDBQryParam& p, const wrapper::SuperValue& sel, int64_t type) {
  QueryPlan q{p, sel, p.Dao->DBConn->DbType(), "", "", false, Window{}};
  const std::string driver = p.Dao->DriverName;
  std::string tmpl = sel.StringByName("sql-" + driver, "");
  if (tmpl.empty()) tmpl = sel.StringByName("sql", "");
  const std::string fields = sel.StringByName("fields", "");
  q.tmpl = fields.empty() ? tmpl : ReplaceAll(tmpl, "$fields$", fields);

  // The reply path shapes the reply tree: its steps are bounded.
  const std::string listName = type == 2 ? p.ReqStringByName("__list_name", "data") : "data";
  if (corekit::Error err = qvsvalue::CheckPathSteps(p.SingleName.empty() ? listName : p.SingleName)) {
    return {kErrRes, err};
  }

  const int64_t page = p.ReqIntByName("page", -1);
  const int64_t pagesize = p.ReqIntByName("pagesize", 20);
  const int64_t posi = p.ReqIntByName("posi", -1);
  const int64_t num = p.ReqIntByName("num", 20);
  for (const auto& [name, v] : {std::pair{"pagesize", pagesize}, std::pair{"num", num}}) {
    if (v < 0) return {kErrRes, corekit::Errorf("[%s] 不能为负数", name)};
  }
  if (posi >= 0) {
    q.window = {true, posi, num};
  } else if (page > 0) {
    q.window = {true, PageOffset(page, pagesize), pagesize};
  }
  if (p.SingleName.empty() && page != -1 && p.ReqIntByName("reqcnt", 1) != 0) {
    q.countText = sel.StringByName("countsql", "");
    if (q.countText.empty()) {
      q.countText = ReplaceAll(tmpl, "$fields$", "count(1)");
      q.derivedCount = true;
    }
  }
  if (type == 0) {
    const wrapper::SuperValue conf = sel.ValueByPath("args.conf");
    std::string missing;
    conf.Range([&](std::string_view name, const wrapper::SuperValue& rule) {
      if (!rule.AsBool("must", false) || !p.Args.StringByName(name, "").empty()) return true;
      missing = std::string(name);
      return false;
    });
    if (!missing.empty()) return {kErrDB, corekit::Errorf("[%s] 必须指定一个值", missing)};
  }

  // A request's order names columns of the result, checked against what
  // the statement with the section's order returns; otherwise the
  // section's order holds.
  std::string order = sel.StringByName("orderby", "");
  const std::string reqOrder = p.ReqStringByName("orderby", "");
  if (auto [ok, names] = ParseOrderText(reqOrder); !reqOrder.empty() && ok) {
    const std::string probe =
        "SELECT * FROM (" + Statement(q, type, false, order, Window{}) + ") quorin_order_probe WHERE 1=0";
    auto [columns, err] = p.Dao->DBConn->GetColumns(probe);
    if (!err && !CheckColumnsKnown(names, columns)) order = reqOrder;
  }

  const std::string jsonfields = "," + db_utils::LowerName(sel.StringByName("jsonfields", "")) + ",";
  PrjDBUtils::TPreProcessRecCB pre;
  if (jsonfields.size() > 2) {
    pre = [&](wrapper::SuperValue& target, std::string& name, db_utils::SqlValue& value, const db_utils::RowValues&,
              bool& handled) {
      if (jsonfields.find("," + name + ",") == std::string::npos) return;
      handled = true;
      if (!value.Value.has_value()) return;
      auto [tree, err] = wrapper::NewSVFromBuf(value.AsString(""));
      if (!err) target.SetKeyValue(name, tree);
    };
  }
  const std::string countSQL = q.countText.empty() ? "" : Statement(q, type, true, "", q.window);
  const std::string listSQL = Statement(q, type, false, order, q.window);
  const db_utils::ExecResult r = p.Dao->QueryCustomEx(
      [&] { return countSQL; }, [&] { return listSQL; }, pre, nullptr,
      [&] { return p.SingleName.empty() ? p.Resp.ForceArrayByPath(listName) : p.Resp.ForceByPath(p.SingleName); },
      [&](int64_t total) {
        p.Resp.SetKeyInt("allcount", total);
        p.Resp.SetKeyDouble("allpage", pagesize > 0 ? std::ceil(double(total) / double(pagesize)) : 0.0);
      });
  if (r.err) return {kErrDB, r.err};
  return {};
}

}  // namespace plgdb
