#include "hux/goutils/db-utils/sql_args.h"

#include "corekit/format.h"
#include "hux/goutils/db-utils/sql_literal.h"

namespace db_utils {

std::pair<std::string, corekit::Error> BindArgs(std::string_view sql, const corekit::Args& args,
                                                bool noBackslashEscapes) {
  if (args.empty()) return {std::string(sql), {}};
  // Without backslash escapes a backslash is a plain character, and the
  // quote-only escaping is the right one.
  const std::string_view dbtype = noBackslashEscapes ? kDBTypeMSSQL : std::string_view();
  std::string out;
  out.reserve(sql.size() + args.size() * 8);
  size_t used = 0, marks = 0;
  char quote = 0;  // the quote character of the text or name being read
  for (size_t i = 0; i < sql.size(); i++) {
    const char c = sql[i];
    if (quote != 0) {
      out += c;
      if (c == '\\' && quote != '`' && !noBackslashEscapes && i + 1 < sql.size()) {
        out += sql[++i];
      } else if (c == quote) {
        quote = 0;  // a doubled quote reopens at the next character
      }
      continue;
    }
    if (c == '\'' || c == '"' || c == '`') {
      quote = c;
      out += c;
    } else if (c == '?') {
      marks++;
      if (used < args.size()) out += ToSQLValEx(args[used++], dbtype);
    } else {
      out += c;
    }
  }
  if (marks != args.size()) {
    return {std::string(), corekit::Errorf("sql: expected %d arguments, got %d", marks, args.size())};
  }
  return {std::move(out), {}};
}

}  // namespace db_utils
