// Statement templates with "$name$" placeholders, filled with request values
// that can only ever become SQL literal content. Inside a quoted text of the
// template ('...', "..." or `...`, judged on the template's own text by a
// scanner that knows doubled quotes, backslashes and the comments "#",
// "-- " and "/* */", whose quotes open nothing) a value is escaped for that
// quote; inside a comment nothing is inserted; elsewhere an empty value
// inserts nothing, a strict decimal number goes in bare and anything else as
// one quoted, escaped string literal. Text a fill inserts is never scanned
// again.
//
// Also the checks of names a request puts into a statement: order texts and
// columns, which must be plain identifiers naming columns of the table or
// result they apply to. Thread-safe (no shared state); a template belongs to
// one thread.
#pragma once

#include <any>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corekit/error.h"

namespace plgdb {

// Optional sign, digits, optionally "." and more digits: "-12", "3.50".
bool IsStrictNumber(std::string_view text);

// A value placed outside any quote of a statement: "" for the empty text,
// the number itself for a strict number, else a quoted escaped literal.
// dbtype selects the escaping (db_utils::EscapeSQLStr).
std::string OutsideLiteral(std::string_view text, std::string_view dbtype);

// A value's text as a fill inserts it: text as it is, integers in decimal,
// floats with six decimals, flags and anything else as "".
std::string ValueText(const std::any& v);

class SqlTemplate {
 public:
  // (found, value text) of a placeholder name.
  using Lookup = std::function<std::pair<bool, std::string>(const std::string& name)>;

  // statement false: a plain value, where fills insert texts unchanged.
  SqlTemplate(std::string_view text, std::string_view dbtype, bool statement = true);

  // Every "$name$" of the template's own text becomes value.
  void Replace(std::string_view name, std::string_view value);
  // Every placeholder (written out, "$CONDI$") of the own text becomes
  // part, whose own text stays own text: for statement pieces that the
  // configuration or the checked order rule supplies.
  void ReplaceWith(std::string_view placeholder, const SqlTemplate& part);
  // Appends part (its own text as own text).
  void Append(const SqlTemplate& part);
  void Append(std::string_view own);
  bool Empty() const;
  // From left to right: the text between the next "$" and the one after it
  // names a placeholder, filled everywhere with lookup's value, else with
  // missing's (when it has one), else kept as it stands. A lone "$" or an
  // empty name ("$$") ends the fill there.
  void FillNames(const Lookup& lookup, const Lookup& missing);
  bool Contains(std::string_view placeholder) const;
  std::string Text() const;
  // At most limit bytes of text (0: any): a fill that would make more is
  // stopped as it goes, the text is dropped and Over() tells so, so that
  // repeated placeholders cannot multiply a value without end.
  void SetLimit(size_t limit) { limit_ = limit; }
  bool Over() const { return over_; }

 private:
  struct Piece {
    std::string text;
    bool own = true;  // template text, not a filled value
  };
  std::string Render(char quote, std::string_view value) const;
  // Replaces placeholder in own pieces from piece index first on with
  // what emit adds for the quote open there.
  void ReplaceFrom(size_t first, std::string_view placeholder,
                   const std::function<void(char quote, std::vector<Piece>& out)>& emit);

  size_t bytes() const;

  std::vector<Piece> pieces_;
  std::string dbtype_;
  bool statement_;
  size_t limit_ = 0;
  bool over_ = false;
};

// The request order rule: names of letters, digits, "_" and ".", each
// optionally followed by one blank and ASC or DESC in any case, separated
// by ",". Returns the names, or nothing when the text breaks the rule.
std::pair<bool, std::vector<std::string>> ParseOrderText(std::string_view text);

// nil when every name (its part after the last ".") is one of columns,
// letter case ignored; else "非法的字段名[%s]" with the first other one.
corekit::Error CheckColumnsKnown(const std::vector<std::string>& names, const std::vector<std::string>& columns);

}  // namespace plgdb
