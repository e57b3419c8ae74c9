#include "hux/goutils/db-utils/sql_builder.h"

#include <limits>

#include "corekit/catch_panic.h"
#include "corekit/text_split.h"
#include "corekit/text_trim.h"
#include "hux/goutils/db-utils/sql_literal.h"

namespace db_utils {
namespace {

void CheckPairs(size_t n) {
  if (n % 2 != 0) throw corekit::Panic(std::string("kv Pairs 长度必须是双数"));
}

std::vector<std::string_view> Cut(std::string_view text, std::string_view sep) {
  return corekit::SplitN(text, sep, std::numeric_limits<int>::max());
}

}  // namespace

SQLBuilder& SQLBuilder::Select() { return AddAny("SELECT "); }
SQLBuilder& SQLBuilder::SelectFields(const Names& fields) { return Select().Fields(fields); }
SQLBuilder& SQLBuilder::SelectDistinctFields(const Names& fields) { return AddAny("SELECT DISTINCT ").Fields(fields); }
SQLBuilder& SQLBuilder::SelecFieldsPrefix(std::string_view prefix, const Names& fields) {
  return Select().FieldsPrefix(prefix, fields);
}

SQLBuilder& SQLBuilder::Fields(const Names& fields) {
  for (size_t i = 0; i < fields.size(); i++) {
    if (i > 0) sb += ",";
    sb += fields[i];
  }
  return *this;
}

SQLBuilder& SQLBuilder::FieldsPrefix(std::string_view prefix, const Names& fields) {
  bool first = true;
  for (const std::string& arg : fields) {
    const std::string text = corekit::Trim(arg);
    if (text.empty()) continue;
    for (std::string_view raw : Cut(text, ",")) {
      const std::string piece = corekit::Trim(raw);
      if (piece.empty()) continue;
      if (!first) sb += ", ";
      first = false;
      sb += std::string(prefix) + piece;
    }
  }
  return *this;
}

SQLBuilder& SQLBuilder::Comma() { return AddAny(", "); }
SQLBuilder& SQLBuilder::From(std::string_view table) { return AddAny(" FROM ").AddAny(table); }
SQLBuilder& SQLBuilder::LeftJoin(std::string_view table) { return AddAny(" LEFT JOIN ").AddAny(table); }
SQLBuilder& SQLBuilder::Update(std::string_view table) { return AddAny("UPDATE ").AddAny(table).AddAny(" "); }
SQLBuilder& SQLBuilder::Set(const corekit::Args& pairs) { return AddAny(" SET ").Values(",", "=", pairs); }
SQLBuilder& SQLBuilder::SetFieldValues(const corekit::Args& pairs) { return Values(",", "=", pairs); }
SQLBuilder& SQLBuilder::Delete(std::string_view table) { return AddAny("DELETE FROM ").AddAny(table).AddAny(" "); }
SQLBuilder& SQLBuilder::OrderBy() { return AddAny(" ORDER BY "); }
SQLBuilder& SQLBuilder::Ascend(std::string_view field) { return AddAny(" ").AddAny(field).AddAny(" "); }
SQLBuilder& SQLBuilder::Desc(std::string_view field) { return AddAny(field).AddAny(" DESC"); }
SQLBuilder& SQLBuilder::Limit(int64_t offset, int64_t count) {
  return AddFmt(" LIMIT %d, %d ", offset, count);
}

SQLBuilder& SQLBuilder::Where() {
  Whereflag = 1;
  return AddAny(" WHERE ");
}

SQLBuilder& SQLBuilder::CheckWhere(const std::function<void(SQLBuilder&)>& otherwise) {
  if (Whereflag != 1) return Where();
  if (otherwise) otherwise(*this);
  return *this;
}

SQLBuilder& SQLBuilder::CheckWhereAnd() { return Whereflag == 1 ? And() : Where(); }
SQLBuilder& SQLBuilder::CheckAnd() { return sb.empty() ? *this : And(); }
SQLBuilder& SQLBuilder::And() { return AddAny(" AND "); }
SQLBuilder& SQLBuilder::Or() { return AddAny(" OR "); }
SQLBuilder& SQLBuilder::Not() { return AddAny(" NOT "); }

SQLBuilder& SQLBuilder::GBegin() {
  groupLevel++;
  return AddAny("(");
}

SQLBuilder& SQLBuilder::GEnd() {
  groupLevel--;
  return AddAny(")");
}

SQLBuilder& SQLBuilder::EqualAny() { return AddAny(" 1=1 "); }

std::string SQLBuilder::literal(const std::any& value) const { return ToSQLValEx(value, DbType); }

SQLBuilder& SQLBuilder::compare(std::string_view field, std::string_view op, const std::any& value) {
  return AddAny(field).AddAny(op).AddAny(literal(value));
}

SQLBuilder& SQLBuilder::Equal(std::string_view field, const std::any& value) {
  if (!value.has_value()) return IsNull(field);
  return compare(field, "=", value);
}

SQLBuilder& SQLBuilder::AndEqual(std::string_view field, const std::any& value) { return And().Equal(field, value); }

SQLBuilder& SQLBuilder::NotEqual(std::string_view field, const std::any& value) {
  if (!value.has_value()) return AddAny(field).AddAny(" IS NOT NULL");
  return compare(field, "<>", value);
}

SQLBuilder& SQLBuilder::Gt(std::string_view field, const std::any& value) { return compare(field, ">", value); }
SQLBuilder& SQLBuilder::GtEq(std::string_view field, const std::any& value) { return compare(field, ">=", value); }
SQLBuilder& SQLBuilder::Lt(std::string_view field, const std::any& value) { return compare(field, "<", value); }
SQLBuilder& SQLBuilder::LtEq(std::string_view field, const std::any& value) { return compare(field, "<=", value); }

SQLBuilder& SQLBuilder::Between(std::string_view field, const std::any& low, const std::any& high) {
  return AddAny(field).AddAny(" BETWEEN ").AddAny(literal(low)).AddAny(" AND ").AddAny(literal(high));
}

SQLBuilder& SQLBuilder::IsNull(std::string_view field) { return AddAny(field).AddAny(" IS NULL"); }
SQLBuilder& SQLBuilder::EqualNull(std::string_view field) { return AddAny(field).AddAny(" is null"); }
SQLBuilder& SQLBuilder::IsNullOrEmpty(std::string_view field) {
  return AddFmt("(%s IS NULL OR %s='')", field, field);
}

SQLBuilder& SQLBuilder::EqualValues(const corekit::Args& pairs) { return Values(" AND ", "=", pairs); }

SQLBuilder& SQLBuilder::EqualFieldMultiOr(std::string_view field, const corekit::Args& values) {
  for (size_t i = 0; i < values.size(); i++) {
    if (i > 0) Or();
    Equal(field, values[i]);
  }
  return *this;
}

SQLBuilder& SQLBuilder::EqualFieldMultiOr_Strlist(std::string_view field, const Names& texts) {
  for (size_t i = 0; i < texts.size(); i++) {
    if (i > 0) Or();
    Equal(field, texts[i]);
  }
  return *this;
}

SQLBuilder& SQLBuilder::EqualFieldMultiOrStr(std::string_view field, std::string_view values, std::string_view sep) {
  const std::vector<std::string_view> pieces = Cut(values, sep);
  for (size_t i = 0; i < pieces.size(); i++) {
    if (i > 0) Or();
    if (pieces[i] == "%NULL%") {
      EqualNull(field);
    } else {
      Equal(field, std::string(pieces[i]));
    }
  }
  return *this;
}

SQLBuilder& SQLBuilder::EqualMultiOr(const std::any& value, const Names& fields) {
  const std::string text = literal(value);
  for (size_t i = 0; i < fields.size(); i++) {
    if (i > 0) Or();
    AddAny(fields[i]).AddAny("=").AddAny(text);
  }
  return *this;
}

SQLBuilder& SQLBuilder::LikeOr(const std::any& value, const Names& fields) {
  const std::string text = literal(value);
  for (size_t i = 0; i < fields.size(); i++) {
    if (i > 0) Or();
    AddAny(fields[i]).AddAny(" like ").AddAny(text);
  }
  return *this;
}

SQLBuilder& SQLBuilder::BeginWith(std::string_view field, std::string_view prefix) {
  return AddAny(field).AddAny(" LIKE '").AddAny(EscapeSQLStr(prefix, DbType)).AddAny("%'");
}

SQLBuilder& SQLBuilder::Contain(std::string_view field, std::string_view text) {
  return AddAny(field).AddAny(" LIKE '%").AddAny(EscapeSQLStr(text, DbType)).AddAny("%'");
}

SQLBuilder& SQLBuilder::Condi(std::string_view text) { return AddAny(text); }

SQLBuilder& SQLBuilder::AddAny(std::string_view text) {
  sb += text;
  return *this;
}

SQLBuilder& SQLBuilder::Add(const SQLBuilder& other) { return AddAny(other.sb); }

SQLBuilder& SQLBuilder::Values(std::string_view sep, std::string_view op, const corekit::Args& pairs) {
  CheckPairs(pairs.size());
  bool first = true;
  for (size_t i = 0; i < pairs.size(); i += 2) {
    const auto* key = std::any_cast<std::string>(&pairs[i]);
    if (key == nullptr) continue;
    if (!first) sb += sep;
    first = false;
    AddAny(*key).AddAny(op).AddAny(literal(pairs[i + 1]));
  }
  return *this;
}

SQLBuilder& SQLBuilder::WriteSqlValues(std::string_view sep, std::string_view op, const Names& texts) {
  CheckPairs(texts.size());
  for (size_t i = 0; i < texts.size(); i += 2) {
    if (i > 0) sb += sep;
    AddAny(texts[i]).AddAny(op).AddAny(texts[i + 1]);
  }
  return *this;
}

SQLBuilder& SQLBuilder::Reset(std::string_view text) {
  sb = std::string(text);
  std::string upper = sb;
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  Whereflag = upper.find("WHERE") != std::string::npos ? 1 : 0;
  return *this;
}

}  // namespace db_utils
