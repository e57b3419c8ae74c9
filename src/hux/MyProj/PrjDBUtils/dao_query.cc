// Queries of DAOHelper whose rows are packed into JSON values, paged list
// queries with optional counts, and single values, rows and counts.
#include <algorithm>

#include "corekit/format.h"
#include "hux/MyProj/PrjDBUtils/dao_helper.h"
#include "hux/goutils/db-utils/row_scan.h"
#include "hux/goutils/db-utils/sql_ident.h"

namespace PrjDBUtils {
namespace {

// `name` with embedded back-ticks doubled: a quoted identifier.
std::string QuotedIdent(std::string_view name) {
  std::string out = "`";
  for (char c : name) {
    if (c == '`') out += '`';
    out += c;
  }
  return out + "`";
}

}  // namespace

std::pair<int64_t, corekit::Error> DAOHelper::ListEx(std::string_view sql, const TargetFactory& target,
                                                     const TPreProcessRecCB& pre) {
  if (auto err = PrepareDBConn()) return {-1, err};
  // Reading stops one row past the limit: a result over it costs no more
  // than the limit, however many rows it has.
  DBConn->MaxRows = MaxPackageRowCount > 0 ? MaxPackageRowCount + 1 : 0;
  auto [result, err] = DBConn->Query(sql);
  DBConn->MaxRows = 0;
  if (err) return {0, err};
  // Counted before any row is converted: a result over the limit costs no
  // row list.
  const int64_t count = result->RowCount();
  if (MaxPackageRowCount > 0 && count > MaxPackageRowCount) {
    return {0, corekit::Errorf("查询数量(%d)超出最大允许打包数量(%d)", count, MaxPackageRowCount)};
  }
  const Columns& columns = result->Columns();
  if (!pre) {
    // Nothing may see or change a value: the bytes go from the client's
    // row into the tree, with no row list or value per column between.
    std::vector<std::string> names;
    names.reserve(columns.size());
    for (const std::string& c : columns) names.push_back(QueryPackLowerFieldName ? db_utils::LowerName(c) : c);
    wrapper::SuperValue t = target();
    if (!result->NextRaw()) return {0, {}};
    if (!t.IsArray()) {
      RawRow2JSON(t, *result, names);
      return {1, {}};
    }
    do {
      wrapper::SuperValue obj = t.AppendObject();
      RawRow2JSON(obj, *result, names);
    } while (result->NextRaw());
    return {t.Length(), {}};
  }
  auto [rows, scanErr] = db_utils::ScanRows(*result);
  if (scanErr) return {0, scanErr};
  wrapper::SuperValue t = target();
  if (rows.empty()) return {0, {}};
  if (t.IsArray()) {
    if (auto packErr = JsonCopyFromRowsAndColumnWithCb3Ex(t, rows, columns, pre, QueryPackLowerFieldName)) {
      return {0, packErr};
    }
    return {t.Length(), {}};
  }
  if (auto packErr = JsonCopyFromRowAndColumnWithCb0(t, rows[0], columns, pre, QueryPackLowerFieldName)) {
    return {0, packErr};
  }
  return {1, {}};
}

bool DAOHelper::List(std::string_view sql, const TargetFactory& target, const ErrFunc& onErr,
                     const TPreProcessRecCB& pre) {
  corekit::Error err = PrepareDBConn();
  if (!err) {
    auto [rows, columns, qerr] = DBConn->GetRowListWithColumns(sql);
    err = qerr;
    if (!err) {
      wrapper::SuperValue t = target();
      err = JsonCopyFromRowsAndColumnWithCb3Ex(t, rows, columns, pre, QueryPackLowerFieldName);
    }
  }
  if (err && onErr) onErr(err);
  return true;
}

std::pair<int64_t, corekit::Error> DAOHelper::FirstRecordAsJSON(std::string_view sql, const TargetFactory& target,
                                                                const TPreProcessRecCB& pre) {
  if (auto err = PrepareDBConn()) return {-1, err};
  auto [rows, columns, err] = DBConn->GetRowListWithColumns(sql);
  if (err) return {0, err};
  wrapper::SuperValue t = target();
  if (rows.empty()) return {0, {}};
  if (auto packErr = JsonCopyFromRowAndColumnWithCb0(t, rows[0], columns, pre, true)) return {0, packErr};
  return {static_cast<int64_t>(rows.size()), {}};
}

ExecResult DAOHelper::QueryCustomEx(const TextSource& countText, const TextSource& listText,
                                    const TPreProcessRecCB& pre, const RewriteKind& rewrite,
                                    const TargetFactory& target, const TotalFunc& total) {
  if (auto err = PrepareDBConn()) return {0, "", err};
  std::string count = countText ? countText() : "";
  if (!count.empty()) {
    if (rewrite) rewrite(count, 1);
    auto [v, err] = DBConn->GetFirstVal(count);
    if (err) return {0, count, err};
    if (total) total(v.AsInt64(0));
  }
  std::string sql = listText ? listText() : "";
  if (rewrite) rewrite(sql, 0);
  auto [n, err] = ListEx(sql, target, pre);
  return {n, sql, err};
}

std::pair<int64_t, corekit::Error> DAOHelper::QueryData(std::string_view sql, const wrapper::SuperValue& target,
                                                        const TPreProcessRecCB& pre) {
  ExecResult r = QueryCustomEx(
      nullptr, [&] { return std::string(sql); }, pre, nullptr, [&] { return target; }, nullptr);
  return {r.n, r.err};
}

db_utils::SQLBuilder DAOHelper::sqlBuilder() const {
  db_utils::SQLBuilder b;
  if (DBConn) b.DbType = DBConn->DbType();
  return b;
}

int64_t DAOHelper::pageRows(int64_t n) const {
  return MaxPackageRowCount > 0 ? std::min(n, MaxPackageRowCount) : n;
}

void DAOHelper::joinCondition(db_utils::SQLBuilder& stmt, const db_utils::SQLBuilder& cond, bool honourCondWhere) {
  if (cond.Len() == 0) return;
  if (stmt.Whereflag == 1) {
    stmt.And();
  } else if (!honourCondWhere || cond.Whereflag != 1) {
    stmt.Where();
  }
  stmt.Add(cond);
}

std::pair<db_utils::SqlValue, corekit::Error> DAOHelper::firstValue(db_utils::SQLBuilder& stmt,
                                                                    const Rewrite& rewrite, std::string& sql) {
  sql = stmt.String();
  if (rewrite) rewrite(sql);
  auto r = DBConn->GetFirstVal(sql);
  stmt.Reset("");
  return r;
}

ExecResult DAOHelper::QueryCustom(const TextSource& countHead, const BuilderFunc& fields, const BuilderFunc& cond,
                                  const BuilderFunc& order, const PagingSource& paging, const TPreProcessRecCB& pre,
                                  const Rewrite& rewrite, const TargetFactory& target, const TotalFunc& total) {
  if (auto err = PrepareDBConn()) return {0, "", err};
  db_utils::SQLBuilder stmt = sqlBuilder(), condition = sqlBuilder();
  if (cond) cond(condition);
  if (countHead) stmt.AddAny(countHead());
  if (stmt.Len() > 0) {
    joinCondition(stmt, condition, true);
    std::string sql;
    auto [v, err] = firstValue(stmt, rewrite, sql);
    if (err) return {0, sql, err};
    if (total) total(v.AsInt(0));
  }
  auto [start, count] = paging ? paging() : std::pair<int64_t, int64_t>(-1, 0);
  if (fields) fields(stmt);
  joinCondition(stmt, condition, true);
  if (order) order(stmt);
  if (start >= 0 && count > 0) stmt.Limit(start, pageRows(count));
  std::string sql = stmt.String();
  if (rewrite) rewrite(sql);
  auto [n, err] = ListEx(sql, target, pre);
  return {n, sql, err};
}

ExecResult DAOHelper::QueryEx(const TextSource& countHead, const BuilderFunc& fields, const BuilderFunc& cond,
                              const PagingSource& paging, const TPreProcessRecCB& pre, const TargetFactory& target,
                              const TotalFunc& total) {
  return QueryCustom(countHead, fields, cond, nullptr, paging, pre, nullptr, target, total);
}

ExecResult DAOHelper::QueryOrderby(const wrapper::SuperValue& req, wrapper::SuperValue& reply,
                                   const TextSource& countHead, const BuilderFunc& fields, const SearchFunc& search,
                                   const BuilderFunc& cond, const BuilderFunc& order, const TPreProcessRecCB& pre) {
  if (auto err = PrepareDBConn()) return {0, "", err};
  db_utils::SQLBuilder stmt = sqlBuilder(), condition = sqlBuilder();
  const bool byRecord = req.Exists("recid");
  const int64_t reqcnt = req.AsInt64("reqcnt", 0);
  if (byRecord) {
    condition.EqualValues({QuotedIdent(req.StringByName("recfield", "")), req.VarByName("recid")});
  } else {
    const std::string searchval = req.StringByName("searchval", "");
    if (!searchval.empty() && search) search(condition, searchval);
  }
  if (cond) cond(condition);
  if (reqcnt == 1 && !byRecord) {
    if (countHead) {
      stmt.AddAny(countHead());
      if (condition.Len() > 0) stmt.AddAny(" WHERE ").Add(condition);
      std::string sql;
      auto [v, err] = firstValue(stmt, nullptr, sql);
      if (err) return {0, sql, err};
      reply.SetInt("cnt", v.AsInt(0));
    } else {
      reply.SetInt("cnt", 0);
    }
  }
  // The request's window, bounded: no negative offset or count.
  const int64_t posi = std::max<int64_t>(req.AsInt64("posi", 0), 0);
  const int64_t num = pageRows(std::max<int64_t>(req.AsInt64("num", 20), 0));
  if (fields) fields(stmt);
  joinCondition(stmt, condition, false);
  if (order) order(stmt);
  stmt.Limit(posi, num);
  const std::string sql = stmt.String();
  auto [n, err] = ListEx(sql, [&] { return reply.ForceArrayByPath("list"); }, pre);
  return {n, sql, err};
}

ExecResult DAOHelper::Query(const wrapper::SuperValue& req, wrapper::SuperValue& reply, const TextSource& countHead,
                            const BuilderFunc& fields, const SearchFunc& search, const BuilderFunc& cond,
                            const TPreProcessRecCB& pre) {
  return QueryOrderby(req, reply, countHead, fields, search, cond, nullptr, pre);
}

template <class T, class Convert>
static std::pair<T, corekit::Error> FirstConverted(DAOHelper& dao, std::string_view sql, const corekit::Args& args,
                                                   const T& def, const Convert& convert) {
  if (auto err = dao.PrepareDBConn()) return {def, err};
  auto [rows, err] = dao.DBConn->Query(sql, args);
  if (err) return {def, err};
  if (!rows->Next()) return {def, rows->Err()};
  auto [values, scanErr] = db_utils::GetRowValues(*rows);
  if (scanErr || values.empty()) return {def, scanErr};
  return {convert(values[0]), {}};
}

std::pair<std::string, corekit::Error> DAOHelper::GetFirstValAsString(std::string_view sql, std::string_view def,
                                                                      const corekit::Args& args) {
  return FirstConverted<std::string>(*this, sql, args, std::string(def),
                                     [&](const db_utils::SqlValue& v) { return v.AsString(def); });
}

std::pair<int64_t, corekit::Error> DAOHelper::GetFirstValAsInt64(std::string_view sql, int64_t def,
                                                                 const corekit::Args& args) {
  return FirstConverted<int64_t>(*this, sql, args, def, [&](const db_utils::SqlValue& v) { return v.AsInt64(def); });
}

std::pair<RowValues, corekit::Error> DAOHelper::GetFirstRow(std::string_view sql, const corekit::Args& args) {
  if (auto err = PrepareDBConn()) return {RowValues(), err};
  return DBConn->GetFirstRow(sql, args);
}

std::pair<int64_t, corekit::Error> DAOHelper::RecordCount(std::string_view sql) {
  if (auto err = checkDBConn()) return {-1, err};
  return DBConn->GetRowCount(sql);
}

corekit::Error DAOHelper::AssertNoRecord(db_utils::DBConn& conn, std::string_view msg, std::string_view sql) {
  auto [n, err] = conn.GetRowCount(sql);
  if (err) return err;
  if (n > 0) return corekit::NewError(std::string(msg));
  return {};
}

std::pair<int64_t, corekit::Error> DAOHelper::RangeRows(std::string_view sql, const db_utils::DBConn::RowFunc& fn) {
  if (auto err = checkDBConn()) return {-1, err};
  return DBConn->RangeRows(fn, sql);
}

std::pair<int64_t, corekit::Error> DAOHelper::RangeRowsEx(std::string_view sql,
                                                          const db_utils::DBConn::RowFuncEx& fn) {
  if (auto err = checkDBConn()) return {-1, err};
  return DBConn->RangeRowsEx(fn, sql);
}

}  // namespace PrjDBUtils
