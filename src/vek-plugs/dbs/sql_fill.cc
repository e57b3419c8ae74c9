/*
 * Builds the final text of a statement. GetSQL takes it from a script or a file and puts in the
 * configured members; checkProcessSQL then fills the placeholders from URL parameters, built-in
 * values, task variables and arguments. checkTaskArgs prepares those arguments and has to run
 * before they are looked up. Growth is limited to kMaxStatementBytes along the way, and text
 * beyond it is an error, never cut short.
 */
#include "vek-plugs/dbs/sql_fill.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "corekit/time_text.h"
#include "hux/goutils/db-utils/sql_literal.h"
#include "hux/goutils/utils/convert.h"
#include "hux/goutils/utils/named_values.h"
#include "hux/goutils/utils/random_text.h"
#include "hux/goutils/utils/time_helpers.h"
#include "hux/plg/plgdb/sql_template.h"
#include "vek-plugs/dbs/dbs_plg.h"

namespace dbs {
namespace {

// "$" + letters, digits or "_" + "$": what a "repl_" parameter may fill.
// A plain word of the statement is never one, so a request cannot turn a
// column into a constant.
bool IsReplPlaceholder(std::string_view s) {
  // "$id$" passes; "name", "$$" and "$a b$" do not.
  return s.size() > 2 && s.front() == '$' && s.back() == '$' && std::all_of(s.begin() + 1, s.end() - 1, [](char c) {
           return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
         });
}

// The flag tells a member that is present but empty from one that is missing; callers treat the
// two differently.
std::pair<bool, std::string> Member(const wrapper::SuperValue& tree, const std::string& name) {
  if (!tree || !tree.IsObject() || !tree.Exists(name)) return {false, ""};
  return {true, MemberText(tree.ValueByName(name))};
}

// The fresh id is called "uuid" in the double-dollar form and "newid" in the single one. A task
// without a start time still finds "now" and "date", as empty text.
std::pair<bool, std::string> Builtin(const uri_task& task, const std::string& name, bool uuidName) {
  if (name == "now") return {true, task.t0.IsZero() ? "" : corekit::DateTimeString(task.t0)};
  if (name == "date") return {true, task.t0.IsZero() ? "" : utils::DateString(task.t0)};
  if (name == (uuidName ? "uuid" : "newid")) return {true, NewID()};
  return {false, ""};
}

// The names of "$$name$$" in text, up to an empty one.
std::vector<std::string> DoubleDollarNames(std::string_view text) {
  std::vector<std::string> names;
  std::set<std::string> seen;
  size_t at = 0;
  while (true) {
    const size_t open = text.find("$$", at);
    if (open == std::string_view::npos) break;
    const size_t close = text.find("$$", open + 2);
    // An empty name ends the whole scan: "$$a$$ $$$$ $$b$$" gives only "a".
    if (close == std::string_view::npos || close == open + 2) break;
    std::string name(text.substr(open + 2, close - open - 2));
    at = close + 2;
    if (name.find('$') != std::string::npos) continue;
    if (seen.insert(name).second) names.push_back(std::move(name));
  }
  return names;
}

}  // namespace

std::string NewID() { return utils::RandKeyString(24); }

// Objects and arrays become their JSON text, and a missing value becomes empty text.
std::string MemberText(const wrapper::SuperValue& v) {
  if (!v) return "";
  if (v.IsObject() || v.IsArray()) return v.AsJSONBytesEx(false, false);
  return v.String();
}

corekit::Error ErrStatementTooLong() {
  return corekit::Errorf("SQL长度超出上限(%d字节)", static_cast<int64_t>(kMaxStatementBytes));
}

// Replaces every occurrence of old, ignoring the case of single-byte letters. An empty old changes
// nothing; without that exit the search would never move on.
std::pair<std::string, corekit::Error> ReplaceNoCase(std::string_view text, std::string_view old,
                                                     std::string_view repl) {
  if (old.empty()) return {std::string(text), {}};
  // Works byte by byte and keeps the length, so positions found in the lowered copy hold for the
  // original text.
  auto lower = [](std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
  };
  const std::string lt = lower(text), lo = lower(old);
  size_t n = 0;
  for (size_t p = lt.find(lo); p != std::string::npos; p = lt.find(lo, p + lo.size())) n++;
  if (n == 0) return {std::string(text), {}};
  // Measured in whole before one byte is built.
  const size_t room = kMaxStatementBytes - std::min(text.size(), kMaxStatementBytes);
  // Dividing the room avoids a product that could overflow. With 100 bytes of room and 3 hits each
  // may grow by 33: 99 in all fits, while 34 would need 102.
  if (repl.size() > old.size() && repl.size() - old.size() > room / n) {
    return {"", ErrStatementTooLong()};
  }
  std::string out;
  out.reserve(text.size() - n * old.size() + n * repl.size());
  size_t at = 0;
  for (size_t p = lt.find(lo); p != std::string::npos; p = lt.find(lo, at)) {
    // The search goes on in the original text, so an inserted value that contains old is not
    // replaced again.
    out.append(text.substr(at, p - at)).append(repl);
    at = p + lo.size();
  }
  out.append(text.substr(at));
  return {std::move(out), {}};
}

void args2JSON(PrjHttpUtils::HttpRec& rec, wrapper::SuperValue& target) {
  if (!target || !target.IsObject()) return;
  rec.RangeURLParam([&](const std::string& k, const std::string& v) {
    const size_t dot = k.find('.');
    // "args.x=1" sets "x". The part before the first dot must be exactly "args", and "args." with
    // nothing after it is ignored.
    if (dot != std::string::npos && k.compare(0, dot, "args") == 0 && dot + 1 < k.size()) {
      target.SetKeyString(k.substr(dot + 1), v);
    }
    return true;
  });
}

void checkTaskArgs(uri_task& task) {
  if (task.req == nullptr) return;
  wrapper::SuperValue args = task.args;
  // Arguments already on the task win, then the body's "args" member, then the body itself. The
  // URL parameters are added last, and only when the result is an object.
  if (!args) {
    wrapper::SuperValue body = task.req->Req;
    if (!body) body = task.req->Req = wrapper::NewSVObject();
    args = body.IsObject() && body.Exists("args") ? body.ValueByName("args") : body;
  }
  args2JSON(*task.req, args);
  task.args = args;
}

std::pair<bool, std::string> fn_ArgsValueGet(uri_task& task, const std::string& name) {
  // An empty value does not count here: the lookup moves on from arguments to variables to the
  // built-in values. An argument named "now" therefore hides the built-in one.
  if (auto [found, v] = Member(task.args, name); found && !v.empty()) return {true, v};
  if (auto [found, v] = Member(task.vars, name); found && !v.empty()) return {true, v};
  return Builtin(task, name, false);
}

// Fills a statement in three passes. The order of sources differs by form: "$$name$$" asks
// built-ins, variables, then arguments, and accepts a value that is present but empty; "$name$"
// asks arguments first and skips empty ones. A name that nothing supplies becomes an empty value.
std::pair<std::string, corekit::Error> checkProcessSQL(std::string_view sql, uri_task& task, std::string_view dbtype,
                                                       SqlOrigin origin) {
  if (sql.size() > kMaxStatementBytes) return {"", ErrStatementTooLong()};
  plgdb::SqlTemplate t(sql, dbtype);
  t.SetLimit(kMaxStatementBytes);
  // Pass 1: a placeholder the URL names becomes the parameter's value, as a
  // literal.
  if (task.req != nullptr) {
    int n = 0;
    task.req->RangeURLParam([&](const std::string& k, const std::string& v) {
      if (k.compare(0, 5, "repl_") != 0 || !IsReplPlaceholder(std::string_view(k).substr(5))) return true;
      const std::string mark = "__dbs_repl_" + std::to_string(n++);
      // The placeholder first becomes a numbered mark and the mark then takes the value:
      // "repl_$m$=t2" turns "$m$" into "$__dbs_repl_0$" and that into t2.
      t.ReplaceWith(k.substr(5), plgdb::SqlTemplate("$" + mark + "$", dbtype));
      t.Replace(mark, v);
      return true;
    });
  }
  // Pass 2: "$$name$$".
  for (const std::string& name : DoubleDollarNames(sql)) {
    // Replace adds one pair of dollar signs itself, so the name is given with the other pair.
    const std::string inner = "$" + name + "$";
    if (auto [found, v] = Builtin(task, name, true); found) {
      t.Replace(inner, v);
    } else if (auto [fv, vv] = Member(task.vars, name); fv) {
      t.Replace(inner, vv);
    } else if (auto [fa, va] = Member(task.args, name); fa) {
      t.Replace(inner, va);
    } else if (auto [ff, named] = origin == SqlOrigin::kConfigured ? utils::InvokeFactoryVarFunc(name)
                                                                    : std::pair<bool, std::any>{};
               ff) {
      // Named values are configuration: they go in as statement text.
      t.ReplaceWith("$" + inner + "$", plgdb::SqlTemplate(utils::GetStrValue(named, ""), dbtype));
    } else {
      t.Replace(inner, "");
    }
  }
  // Pass 3: "$name$".
  t.FillNames([&](const std::string& name) { return fn_ArgsValueGet(task, name); },
              [](const std::string&) { return std::pair<bool, std::string>{true, ""}; });
  if (t.Over()) return {"", ErrStatementTooLong()};
  return {t.Text(), {}};
}

namespace {

// literals false: every member name becomes its text (replace mode);
// true: "@name" so, ":name" a quoted literal for dbtype (parameter mode).
std::pair<std::string, corekit::Error> ReplaceMembers(const wrapper::SuperValue& repl, std::string text,
                                                      bool literals, std::string_view dbtype) {
  // Without an object of members the text passes through unchanged.
  if (!repl || !repl.IsObject()) return {std::move(text), {}};
  corekit::Error err;
  repl.Range([&](std::string_view k, const wrapper::SuperValue& v) {
    if (k.empty()) return true;
    // Each member works on the text the previous one left, so a value may contain a later member's
    // name and be filled in turn. In parameter mode "id" with value 5 turns ":id" into '5', quotes
    // included, while "@t" is replaced by its bare text.
    auto [out, rerr] = !literals || k.front() == '@'
                           ? ReplaceNoCase(text, k, MemberText(v))
                           : ReplaceNoCase(text, ":" + std::string(k),
                                           "'" + db_utils::EscapeSQLStr(MemberText(v), dbtype) + "'");
    err = rerr;
    if (!err) text = std::move(out);
    // Returning false ends the walk at the first member that makes the text too long.
    return !err;
  });
  if (err) return {"", err};
  return {std::move(text), {}};
}

}  // namespace

std::pair<std::string, corekit::Error> processRepl(const wrapper::SuperValue& repl, std::string text) {
  // The database type is left empty because this mode does no quoting or escaping that would
  // depend on it.
  return ReplaceMembers(repl, std::move(text), false, "");
}

std::pair<std::string, corekit::Error> processRepl2(const wrapper::SuperValue& repl, std::string text,
                                                    std::string_view dbtype) {
  return ReplaceMembers(repl, std::move(text), true, dbtype);
}

std::pair<std::string, corekit::Error> GetSQL(uri_task& task, const wrapper::SuperValue& spec,
                                              std::string_view dbtype) {
  if (!spec) return {"", {}};
  // A specification that is no object is itself the statement and returns as it stands, without
  // the size check below; checkProcessSQL makes that check when it gets the text.
  if (!spec.IsObject()) return {spec.String(), {}};
  std::string text = spec.StringByName("script", "");
  // "script" wins over "file", which is read only when the script is empty and the task has an
  // owner to load it.
  if (text.empty()) {
    const std::string file = spec.StringByName("file", "");
    if (!file.empty() && task.owner) {
      auto [t, err] = task.owner->GetSQL(spec.StringByName("type", ""), file);
      if (err) return {"", err};
      text = std::move(t);
    }
  }
  if (text.size() > kMaxStatementBytes) return {"", ErrStatementTooLong()};
  // These go in before "params", so the text they bring may itself contain names that "params"
  // fills.
  auto [replaced, rerr] = processRepl(spec.ValueByName("rep_params"), std::move(text));
  if (rerr) return {"", rerr};
  // Any mode other than "replace" is treated as parameter mode.
  const std::string mode = spec.StringByName("param_use_type", "replace");
  auto [filled, ferr] = ReplaceMembers(spec.ValueByName("params"), std::move(replaced), mode != "replace", dbtype);
  if (ferr) return {"", ferr};
  // Runs last, so a member may still fill "$rep_condi$"; whatever is left of it is removed.
  return ReplaceNoCase(filled, "$rep_condi$", "");
}

std::string checkParseVal(const std::string& text) {
  // Four bytes is the shortest form with a name, "${x}". "${newid}" has 8, of which 8 - 3 = 5 are
  // the name; other names return the text unchanged.
  if (text.size() < 4 || text.compare(0, 2, "${") != 0 || text.back() != '}') return text;
  const std::string name = text.substr(2, text.size() - 3);
  return name == "newid" ? NewID() : text;
}

}  // namespace dbs
