// How the SQL text of a request is filled in: the request arguments of a
// task, the three placeholder passes of a statement, SQL definitions
// (inline text or a named SQL file, with replacement lists) and the value
// placeholders of record fields. Every value that comes from the request
// goes into a statement as SQL literal content only (plgdb::SqlTemplate).
// Pure functions of the request thread.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "corekit/error.h"
#include "hux/MyProj/PrjHttpUtils/http_rec.h"
#include "hux/MyProj/wrapper/super_value.h"
#include "vek-plugs/dbs/uri_task.h"

namespace dbs {

// The task's args: already set, else the body's "args", else the body;
// URL parameters "args.<name>" set members of it.
void checkTaskArgs(uri_task& task);
// The "args.<name>" URL parameters into target (an object).
void args2JSON(PrjHttpUtils::HttpRec& rec, wrapper::SuperValue& target);

// Where a statement's text came from. Named values (datasource passwords
// among them) are filled only into the configuration's own text; in text
// a request sent, a "$$name$$" that names one becomes empty.
enum class SqlOrigin { kConfigured, kRequest };

// Most bytes of a statement the request fills in: every replacement is
// measured before it is made, so a value repeated by many placeholders or
// replacement keys is refused rather than built
// ("SQL长度超出上限(%d字节)").
constexpr size_t kMaxStatementBytes = 4 << 20;
corekit::Error ErrStatementTooLong();

// The three passes: "repl_<word>" URL parameters, "$$name$$" and "$name$"
// placeholders, for the datasource dialect dbtype. A "repl_" parameter
// names a word of letters, digits, "_" and "$"; others are ignored.
std::pair<std::string, corekit::Error> checkProcessSQL(std::string_view sql, uri_task& task, std::string_view dbtype,
                                                       SqlOrigin origin);

// A "$" placeholder's value: args, vars, then "now", "date", "newid".
std::pair<bool, std::string> fn_ArgsValueGet(uri_task& task, const std::string& name);

// The SQL of a definition (text, or "script" / "file" + "type" with
// "rep_params", "params" and "param_use_type"). Values of "params" in
// parameter mode go in as quoted literals for dbtype.
std::pair<std::string, corekit::Error> GetSQL(uri_task& task, const wrapper::SuperValue& spec,
                                              std::string_view dbtype);
// Replace mode: every member name (letter case ignored) becomes its text.
std::pair<std::string, corekit::Error> processRepl(const wrapper::SuperValue& repl, std::string text);
// Parameter mode: "@name" as replace mode, ":name" as a quoted literal.
std::pair<std::string, corekit::Error> processRepl2(const wrapper::SuperValue& repl, std::string text,
                                                    std::string_view dbtype);

// "${newid}" gives a new id; anything else (a named value's "${name}"
// too: the text comes from a request) stays as it is.
std::string checkParseVal(const std::string& text);

// A member's text: a string as it is, numbers in decimal, trees as JSON.
std::string MemberText(const wrapper::SuperValue& v);
// Every occurrence of old, ASCII letter case ignored, replaced literally;
// ErrStatementTooLong, before anything is built, when the result would be
// longer than kMaxStatementBytes.
std::pair<std::string, corekit::Error> ReplaceNoCase(std::string_view text, std::string_view old,
                                                     std::string_view repl);
// 24 characters of "0-9A-Z".
std::string NewID();

}  // namespace dbs
