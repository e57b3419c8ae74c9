#include "hux/plg/plgdb/sql_template.h"

#include "corekit/any_convert.h"
#include "corekit/format.h"
#include "hux/goutils/db-utils/sql_ident.h"
#include "hux/goutils/db-utils/sql_literal.h"

namespace plgdb {
namespace {

// Scanner states besides the quote characters.
constexpr char kLineComment = '\n';
constexpr char kBlockComment = '*';

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsNameChar(char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '.';
}

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// Where a statement's own text stands, fed one character at a time:
// inside '...', "..." or `...` (doubled quotes, and backslash escapes but
// in names and under the "mssql" dialect), inside a comment ("-- " and,
// but under "mssql", "#" to the line end; "/* */"), or in plain text.
// MySQL runs the text of "/*!" comments, so that is plain text too.
class QuoteScanner {
 public:
  explicit QuoteScanner(bool mysqlDialect) : mysql_(mysqlDialect) {}
  // The quote character, kLineComment, kBlockComment, or 0.
  char Quote() const { return quote_; }
  void Feed(std::string_view text, size_t i) {
    const char c = text[i];
    if (skip_ > 0) {
      skip_--;
      return;
    }
    if (quote_ == 0) {
      Open(text, i);
      return;
    }
    if (quote_ == kLineComment) {
      if (c == '\n') quote_ = 0;
      return;
    }
    if (quote_ == kBlockComment) {
      if (c == '*' && i + 1 < text.size() && text[i + 1] == '/') {
        quote_ = 0;
        skip_ = 1;
      }
      return;
    }
    if (c == '\\' && quote_ != '`' && mysql_) {
      skip_ = 1;
    } else if (c == quote_) {
      if (i + 1 < text.size() && text[i + 1] == quote_) {
        skip_ = 1;
      } else {
        quote_ = 0;
      }
    }
  }

 private:
  void Open(std::string_view text, size_t i) {
    const char c = text[i];
    const auto at = [&](size_t k) { return i + k < text.size() ? text[i + k] : '\0'; };
    if (c == '\'' || c == '"' || c == '`') {
      quote_ = c;
    } else if (c == '#' && mysql_) {
      quote_ = kLineComment;
    } else if (c == '-' && at(1) == '-' && (!mysql_ || static_cast<unsigned char>(at(2)) <= ' ')) {
      quote_ = kLineComment;
      skip_ = 1;
    } else if (c == '/' && at(1) == '*' && at(2) != '!' && !(at(2) == 'M' && at(3) == '!')) {
      quote_ = kBlockComment;
      skip_ = 1;
    }
  }

  bool mysql_;
  char quote_ = 0;
  size_t skip_ = 0;  // characters that belong to the token just read
};

}  // namespace

bool IsStrictNumber(std::string_view text) {
  size_t i = 0;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) i++;
  const size_t start = i;
  while (i < text.size() && IsDigit(text[i])) i++;
  if (i == start) return false;
  if (i == text.size()) return true;
  if (text[i] != '.') return false;
  const size_t frac = ++i;
  while (i < text.size() && IsDigit(text[i])) i++;
  return i > frac && i == text.size();
}

std::string OutsideLiteral(std::string_view text, std::string_view dbtype) {
  if (text.empty()) return "";
  if (IsStrictNumber(text)) return std::string(text);
  return "'" + db_utils::EscapeSQLStr(text, dbtype) + "'";
}

std::string ValueText(const std::any& v) { return corekit::GetStrValue(v, ""); }

SqlTemplate::SqlTemplate(std::string_view text, std::string_view dbtype, bool statement)
    : pieces_{{std::string(text), true}}, dbtype_(dbtype), statement_(statement) {}

std::string SqlTemplate::Render(char quote, std::string_view value) const {
  if (!statement_) return std::string(value);
  // A value could end the comment it stands in: nothing goes there.
  if (quote == kLineComment || quote == kBlockComment) return "";
  if (quote == 0) return OutsideLiteral(value, dbtype_);
  if (quote == '\'') return db_utils::EscapeSQLStr(value, dbtype_);
  const bool backslashes = dbtype_ != db_utils::kDBTypeMSSQL;
  std::string out;
  out.reserve(value.size());
  for (char c : value) {
    if (c == quote) out += quote;  // a doubled quote stands for the character
    if (c == '\\' && quote == '"' && backslashes) out += '\\';
    out += c;
  }
  return out;
}

void SqlTemplate::ReplaceFrom(size_t first, std::string_view placeholder,
                              const std::function<void(char quote, std::vector<Piece>& out)>& emit) {
  if (over_) return;
  QuoteScanner scan(dbtype_ != db_utils::kDBTypeMSSQL);
  std::vector<Piece> out;
  out.reserve(pieces_.size() + 2);
  // The text's size as the fill goes: each fill adds what it emits in
  // place of the placeholder.
  size_t size = limit_ > 0 ? bytes() : 0;
  for (size_t p = 0; p < pieces_.size(); p++) {
    Piece& piece = pieces_[p];
    if (!piece.own) {
      out.push_back(std::move(piece));
      continue;
    }
    const std::string_view text = piece.text;
    if (p < first) {
      for (size_t i = 0; i < text.size(); i++) scan.Feed(text, i);
      out.push_back(std::move(piece));
      continue;
    }
    std::string own;
    for (size_t i = 0; i < text.size();) {
      if (text.compare(i, placeholder.size(), placeholder) == 0) {
        out.push_back({std::move(own), true});
        const size_t before = out.size();
        emit(scan.Quote(), out);
        if (limit_ > 0) {
          for (size_t k = before; k < out.size(); k++) size += out[k].text.size();
          size -= placeholder.size();
          if (size > limit_) {
            over_ = true;
            pieces_.clear();
            return;
          }
        }
        own.clear();
        i += placeholder.size();
        continue;
      }
      scan.Feed(text, i);
      own += text[i++];
    }
    out.push_back({std::move(own), true});
  }
  pieces_ = std::move(out);
}

void SqlTemplate::Replace(std::string_view name, std::string_view value) {
  ReplaceFrom(0, "$" + std::string(name) + "$",
              [&](char quote, std::vector<Piece>& out) { out.push_back({Render(quote, value), false}); });
}

void SqlTemplate::ReplaceWith(std::string_view placeholder, const SqlTemplate& part) {
  ReplaceFrom(0, placeholder, [&](char, std::vector<Piece>& out) {
    out.insert(out.end(), part.pieces_.begin(), part.pieces_.end());
  });
}

void SqlTemplate::Append(const SqlTemplate& part) {
  pieces_.insert(pieces_.end(), part.pieces_.begin(), part.pieces_.end());
}

void SqlTemplate::Append(std::string_view own) { pieces_.push_back({std::string(own), true}); }

bool SqlTemplate::Empty() const {
  for (const Piece& piece : pieces_) {
    if (!piece.text.empty()) return false;
  }
  return true;
}

void SqlTemplate::FillNames(const Lookup& lookup, const Lookup& missing) {
  size_t p = 0, at = 0;
  while (p < pieces_.size()) {
    if (!pieces_[p].own) {
      p++;
      at = 0;
      continue;
    }
    const std::string& text = pieces_[p].text;
    const size_t open = text.find('$', at);
    if (open == std::string::npos) {
      p++;
      at = 0;
      continue;
    }
    const size_t close = text.find('$', open + 1);
    if (close == std::string::npos || close == open + 1) return;
    const std::string name = text.substr(open + 1, close - open - 1);
    auto [found, value] = lookup(name);
    if (!found && missing) std::tie(found, value) = missing(name);
    if (!found) {
      at = close + 1;
      continue;
    }
    // The first occurrence is at open of piece p, so what follows it is
    // piece p + 2 afterwards.
    ReplaceFrom(p, "$" + name + "$",
                [&](char quote, std::vector<Piece>& out) { out.push_back({Render(quote, value), false}); });
    p += 2;
    at = 0;
  }
}

bool SqlTemplate::Contains(std::string_view placeholder) const {
  for (const Piece& piece : pieces_) {
    if (piece.own && piece.text.find(placeholder) != std::string::npos) return true;
  }
  return false;
}

size_t SqlTemplate::bytes() const {
  size_t n = 0;
  for (const Piece& piece : pieces_) n += piece.text.size();
  return n;
}

std::string SqlTemplate::Text() const {
  std::string out;
  for (const Piece& piece : pieces_) out += piece.text;
  return out;
}

std::pair<bool, std::vector<std::string>> ParseOrderText(std::string_view text) {
  std::vector<std::string> names;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(',', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view item = TrimBlanks(text.substr(start, end - start));
    size_t i = 0;
    while (i < item.size() && IsNameChar(item[i])) i++;
    if (i == 0) return {false, {}};
    const std::string dir = db_utils::LowerName(item.substr(i));
    if (!dir.empty() && dir != " asc" && dir != " desc") return {false, {}};
    names.emplace_back(item.substr(0, i));
    start = end + 1;
  }
  return {true, names};
}

corekit::Error CheckColumnsKnown(const std::vector<std::string>& names, const std::vector<std::string>& columns) {
  for (const std::string& name : names) {
    const size_t dot = name.rfind('.');
    const std::string column = db_utils::LowerName(dot == std::string::npos ? name : name.substr(dot + 1));
    bool known = false;
    for (const std::string& c : columns) known = known || db_utils::LowerName(c) == column;
    if (!known) return corekit::Errorf("非法的字段名[%s]", name);
  }
  return {};
}

}  // namespace plgdb
