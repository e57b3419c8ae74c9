// SQLBuilder: the text of one statement built by chained calls. Values are
// written as SQL literals (ToSQLValEx with DbType: the escaping of the
// connection the statement goes to); field and table names are written as
// given, so callers pass only names they trust or have checked
// (sql_ident.h). The builder remembers whether the text holds a WHERE
// clause. One thread at a time.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "corekit/args.h"
#include "corekit/format.h"

namespace db_utils {

class SQLBuilder {
 public:
  using Names = std::vector<std::string>;

  // --- statements ---
  SQLBuilder& Select();
  SQLBuilder& SelectFields(const Names& fields);
  SQLBuilder& SelectDistinctFields(const Names& fields);
  SQLBuilder& SelecFieldsPrefix(std::string_view prefix, const Names& fields);
  // Joined by "," unchanged, empty ones too.
  SQLBuilder& Fields(const Names& fields);
  // Every name of the arguments (each cut at ",", trimmed, empty ones
  // skipped) after the prefix, joined by ", ".
  SQLBuilder& FieldsPrefix(std::string_view prefix, const Names& fields);
  SQLBuilder& Comma();
  SQLBuilder& From(std::string_view table);
  SQLBuilder& LeftJoin(std::string_view table);
  SQLBuilder& Update(std::string_view table);
  SQLBuilder& Set(const corekit::Args& pairs);
  SQLBuilder& SetFieldValues(const corekit::Args& pairs);
  SQLBuilder& Delete(std::string_view table);
  SQLBuilder& OrderBy();
  SQLBuilder& Ascend(std::string_view field);
  SQLBuilder& Desc(std::string_view field);
  SQLBuilder& Limit(int64_t offset, int64_t count);

  // --- conditions ---
  SQLBuilder& Where();
  SQLBuilder& CheckWhere(const std::function<void(SQLBuilder&)>& otherwise);
  SQLBuilder& CheckWhereAnd();
  SQLBuilder& CheckAnd();
  SQLBuilder& And();
  SQLBuilder& Or();
  SQLBuilder& Not();
  SQLBuilder& GBegin();
  SQLBuilder& GEnd();
  SQLBuilder& EqualAny();
  SQLBuilder& Equal(std::string_view field, const std::any& value);
  SQLBuilder& AndEqual(std::string_view field, const std::any& value);
  SQLBuilder& NotEqual(std::string_view field, const std::any& value);
  SQLBuilder& Gt(std::string_view field, const std::any& value);
  SQLBuilder& GtEq(std::string_view field, const std::any& value);
  SQLBuilder& Lt(std::string_view field, const std::any& value);
  SQLBuilder& LtEq(std::string_view field, const std::any& value);
  SQLBuilder& Between(std::string_view field, const std::any& low, const std::any& high);
  SQLBuilder& IsNull(std::string_view field);
  SQLBuilder& EqualNull(std::string_view field);
  SQLBuilder& IsNullOrEmpty(std::string_view field);
  SQLBuilder& EqualValues(const corekit::Args& pairs);
  SQLBuilder& EqualFieldMultiOr(std::string_view field, const corekit::Args& values);
  SQLBuilder& EqualFieldMultiOr_Strlist(std::string_view field, const Names& texts);
  // The piece "%NULL%" compares with null.
  SQLBuilder& EqualFieldMultiOrStr(std::string_view field, std::string_view values, std::string_view sep);
  SQLBuilder& EqualMultiOr(const std::any& value, const Names& fields);
  SQLBuilder& LikeOr(const std::any& value, const Names& fields);
  // The pattern text is escaped like literal text; "%" and "_" keep their
  // meaning.
  SQLBuilder& BeginWith(std::string_view field, std::string_view prefix);
  SQLBuilder& Contain(std::string_view field, std::string_view text);

  // --- free text ---
  SQLBuilder& Condi(std::string_view text);
  SQLBuilder& AddAny(std::string_view text);
  template <class... T>
  SQLBuilder& AddFmt(std::string_view format, T&&... args) {
    sb += corekit::Sprintf(format, std::forward<T>(args)...);
    return *this;
  }
  SQLBuilder& Add(const SQLBuilder& other);
  // key, value, ...: sep between pairs, key, op, literal of the value; pairs
  // with non-text keys are skipped; an odd count raises corekit::Panic("kv
  // Pairs 长度必须是双数").
  SQLBuilder& Values(std::string_view sep, std::string_view op, const corekit::Args& pairs);
  // The same with value texts written unchanged (SQL expressions, not data).
  SQLBuilder& WriteSqlValues(std::string_view sep, std::string_view op, const Names& texts);
  // The text becomes text; Whereflag 1 when it holds "WHERE" in any case.
  SQLBuilder& Reset(std::string_view text);
  int64_t Len() const { return static_cast<int64_t>(sb.size()); }
  const std::string& String() const { return sb; }

  std::string sb;
  int64_t groupLevel = 0;
  int64_t Whereflag = 0;
  // The dialect of the connection ("mssql": quote-only escaping); kept by
  // Reset.
  std::string DbType;

 private:
  std::string literal(const std::any& value) const;
  SQLBuilder& compare(std::string_view field, std::string_view op, const std::any& value);
};

}  // namespace db_utils
