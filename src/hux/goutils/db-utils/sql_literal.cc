/*
 * Turns a std::any into the text that stands for its value in a statement. ToSQLValEx compares the
 * held type with a list of known ones and uses a helper for bytes, floats, times and text; a type
 * that matches none is formatted first and then quoted as text. The dbtype matters only for quoted
 * text, where EscapeSQLStr picks the escaping.
 */
#include "hux/goutils/db-utils/sql_literal.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "corekit/bytes.h"
#include "corekit/format.h"
#include "corekit/time.h"
#include "corekit/utf8.h"
#include "hux/goutils/utils/text_escape.h"

namespace db_utils {
namespace {

std::string Quoted(std::string_view text, std::string_view dbtype) {
  std::string out = "'";
  out += EscapeSQLStr(text, dbtype);
  out += '\'';
  return out;
}

std::string HexLiteral(std::string_view bytes) {
  if (bytes.empty()) return "X''";  // "0x" alone is no literal
  static const char kHex[] = "0123456789ABCDEF";
  std::string out = "0x";
  out.reserve(2 + bytes.size() * 2);
  for (unsigned char c : bytes) {
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

std::string FloatLiteral(double v) {
  // "nan" or "inf" would reach the server as a column name.
  if (!std::isfinite(v)) return "NULL";
  // The largest double has 309 digits before the point; with sign, point, six decimals and the
  // closing zero byte that makes 318 characters.
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.6f", v);
  return buf;
}

std::string TimeLiteral(const corekit::Time& t) {
  const corekit::CivilFields f = t.Fields();
  char buf[64];
  std::snprintf(buf, sizeof buf, "'%04d-%02d-%02d %02d:%02d:%02d'", f.year, f.month, f.day, f.hour, f.minute,
                f.second);
  return buf;
}

template <class T>
const T* As(const std::any& v) {
  // The pointer form of any_cast gives null on a mismatch instead of throwing. It matches the
  // exact type without conversion, so a uint32_t finds no branch in ToSQLValEx and ends at its
  // last line, quoted.
  return std::any_cast<T>(&v);
}

}  // namespace

std::string ToSQLValEx(const std::any& v, std::string_view dbtype) {
  if (!v.has_value()) return "NULL";
  if (auto* b = As<corekit::Bytes>(v)) return HexLiteral(b->view());
  if (auto* b = As<std::vector<uint8_t>>(v)) {
    return HexLiteral(std::string_view(reinterpret_cast<const char*>(b->data()), b->size()));
  }
  if (auto* d = As<double>(v)) return FloatLiteral(*d);
  if (auto* f = As<float>(v)) return FloatLiteral(*f);
  if (auto* i = As<int16_t>(v)) return "'" + std::to_string(*i) + "'";
  if (auto* i = As<int32_t>(v)) return "'" + std::to_string(*i) + "'";
  if (auto* i = As<int64_t>(v)) return std::to_string(*i);
  // Where int64_t is long, long long is a type of its own and would miss the line above.
  if (auto* i = As<long long>(v)) return std::to_string(*i);
  if (auto* i = As<int8_t>(v)) return std::to_string(*i);
  if (auto* s = As<std::string>(v)) return Quoted(*s, dbtype);
  if (auto* s = As<std::string_view>(v)) return Quoted(*s, dbtype);
  // A null pointer becomes the empty text '', not NULL.
  if (auto* s = As<const char*>(v)) return Quoted(*s ? *s : "", dbtype);
  if (auto* t = As<corekit::Time>(v)) return TimeLiteral(*t);
  if (auto* b = As<bool>(v)) return *b ? "1" : "0";
  if (auto* u = As<uint64_t>(v)) return "'" + std::to_string(*u) + "'";
  return Quoted(corekit::FormatValue(v), dbtype);
}

std::string ToSQLVal(const std::any& v) { return ToSQLValEx(v, ""); }

std::string EscapeSQLStr(std::string_view text, std::string_view dbtype) {
  return dbtype == kDBTypeMSSQL ? EscapeMSSQLStr(text) : EscapeMySQLStr(text);
}

std::string EscapeMySQLStr(std::string_view text) { return utils::EscapeSQLStr(text); }

std::string EscapeMSSQLStr(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (size_t i = 0; i < text.size();) {
    auto [r, n] = corekit::DecodeRune(text, i);
    if (r == '\'') out += '\'';
    // A negative r marks a byte that does not decode.
    corekit::AppendRune(out, r < 0 ? corekit::kRuneError : r);
    i += n;
  }
  return out;
}

}  // namespace db_utils
