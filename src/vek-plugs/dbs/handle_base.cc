#include "vek-plugs/dbs/handle_base.h"

#include <algorithm>

#include "hux/goutils/db-utils/reply_error.h"
#include "vek-plugs/dbs/dbs_plg.h"

#include "corekit/byte_builder.h"
#include "corekit/format.h"
#include "corekit/strmap.h"
#include "hux/goutils/db-utils/datasource.h"
#include "hux/goutils/db-utils/sql_value.h"
#include "hux/goutils/utils/time_helpers.h"

namespace dbs {

void DbsCheckHandle::ReloadConf(const wrapper::SuperValue& conf) {
  if (!conf) return;
  plug_.ReloadConf(conf.ValueByName("check"));
  wrapper::SuperValue args = conf.ValueByName("check.args");
  if (!args) args = conf.ValueByPath("check.args");
  std::lock_guard lock(mu_);
  args_ = args ? args.Clone() : wrapper::SuperValue();
}

bool DbsCheckHandle::Pass(uri_task& task) {
  corekit::ObjectPtr target = plug_.ReleaseFlag() == 0 ? plug_.CheckGetPlug() : nullptr;
  auto* check = dynamic_cast<IDbsCheck*>(target.get());
  if (check == nullptr) return true;
  wrapper::SuperValue args;
  {
    std::lock_guard lock(mu_);
    args = args_;
  }
  std::any r = check->DbsCheck({task.req, args, task.vars});
  if (const auto* b = std::any_cast<bool>(&r)) return *b;
  if (const auto* e = std::any_cast<corekit::Error>(&r)) {
    if (!*e) return true;
    task.req->ResponseJSONValues("code", -1, "msg", e->Error());
    return false;
  }
  if (const auto* v = std::any_cast<wrapper::SuperValue>(&r)) {
    task.req->ResponseJSONValues(*v);
    return false;
  }
  return true;
}

void DbsCheckHandle::Release() {
  plug_.Release();
  plug_.ConfigInnerPlug(nullptr);
}

uri_task* TaskOf(const corekit::Args& args) {
  if (args.empty()) return nullptr;
  const auto* t = std::any_cast<uri_task*>(&args[0]);
  return t ? *t : nullptr;
}

wrapper::SuperValue ConfOf(const corekit::Args& args) {
  if (args.empty()) return {};
  const auto* c = std::any_cast<wrapper::SuperValue>(&args[0]);
  return c ? *c : wrapper::SuperValue();
}

std::string FailureText(const uri_task& task, const corekit::Error& err) {
  return db_utils::ReplyErrorText(err, task.owner ? task.owner->GetPlugID() : std::string("plgs.dbs"));
}

std::pair<db_utils::SqlRowsPtr, corekit::Error> QueryRows(const uri_task& task, db_utils::DBHelper& h,
                                                          const std::string& sql) {
  return QueryCapped(h, sql, task.owner ? task.owner->MaxRows() : 0);
}

std::pair<db_utils::SqlRowsPtr, corekit::Error> QueryCapped(db_utils::DBHelper& h, const std::string& sql, int64_t cap) {
  h.MaxRows = cap > 0 ? cap + 1 : 0;
  auto [rows, err] = h.Query(sql);
  h.MaxRows = 0;
  if (err) return {nullptr, err};
  if (cap > 0 && rows->RowCount() > cap) {
    return {nullptr, corekit::Errorf("查询数量(%d)超出最大允许打包数量(%d)", rows->RowCount(), cap)};
  }
  return {std::move(rows), corekit::Error()};
}

RequestDB::RequestDB(const std::string& datasource, bool trace)
    : h(db_utils::NewDBHelperEx(datasource)), dbtype(db_utils::GetDatasourceDBType(datasource)), tracing(trace) {
  if (!tracing) return;
  h.onsqlfunc = [this](const corekit::Error& err, std::string_view sql, const corekit::Args&) {
    this->trace += err ? corekit::Sprintf("sql:%s, err:%s\n", sql, err.Error()) : corekit::Sprintf("%s\n", sql);
  };
}

void SetCell(wrapper::SuperValue& target, const std::string& path, const std::any& v, bool nullAsEmpty) {
  if (!v.has_value()) {
    if (nullAsEmpty) target.SetPathValue(path, std::string());
    return;
  }
  if (const auto* t = std::any_cast<corekit::Time>(&v)) {
    target.SetPathValue(path, utils::DateTimeString3(*t));
    return;
  }
  std::any var = db_utils::SqlValue{v}.AsVar(std::any());
  if (const auto* b = std::any_cast<bool>(&var)) {
    target.SetPathValue(path, *b);
  } else if (const auto* s = std::any_cast<std::string>(&var)) {
    target.SetPathValue(path, *s);
  } else {
    target.SetPathValue(path, db_utils::SqlValue{v}.AsString(""));
  }
}

corekit::Error ReplyFits(size_t n, int64_t max) {
  if (static_cast<int64_t>(std::min<size_t>(n, INT64_MAX)) <= max) return {};
  return corekit::Errorf("应答长度超出上限(%d字节)", max);
}

size_t JSONTextBytes(std::string_view text) {
  size_t n = 2;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == '<' || c == '>' || c == '&' || c == '\'' || c == 0x7f) {
      n += 6;  // escaped by its code
    } else if (c >= 0x80) {
      n += 3;  // a character of 2 to 4 bytes as one or two codes of 6
    } else {
      n += c == '"' || c == '\\' ? 2 : 1;
    }
  }
  return n;
}

size_t RowsJSONBytes(db_utils::SqlRows& rows, const std::vector<std::string>& columns, bool pretty) {
  size_t names = 0;
  for (const std::string& c : columns) {
    names += JSONTextBytes(c) + 2;
    // Each level a line of its own, indented, and a closing line.
    if (pretty) names += 8 * (static_cast<size_t>(std::count(c.begin(), c.end(), '.')) + 3);
  }
  size_t n = 4;
  while (rows.NextRaw()) {
    n += (pretty ? 12 : 3) + names;
    for (size_t i = 0; i < columns.size() && i < rows.Columns().size(); i++) n += JSONTextBytes(rows.Text(i));
  }
  rows.Rewind();
  return n;
}

corekit::Error TaskReplyFits(const uri_task& task, size_t n) {
  return ReplyFits(n, task.owner ? task.owner->MaxReplyBytes() : 4 << 20);
}

std::string Replaced(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(ReplacedSize(text, from, to));
  size_t at = 0;
  for (size_t p = text.find(from); p != std::string_view::npos; p = text.find(from, at)) {
    out.append(text, at, p - at).append(to);
    at = p + from.size();
  }
  return out.append(text, at);
}

size_t ReplacedSize(std::string_view text, std::string_view from, std::string_view to) {
  size_t n = 0;
  for (size_t p = text.find(from); p != std::string_view::npos; p = text.find(from, p + from.size())) n++;
  return text.size() - n * from.size() + n * to.size();
}

std::string MapColumn(const corekit::StrMap& map, std::string name) {
  for (const auto& [from, to] : map) {
    if (!from.empty()) name = Replaced(name, from, to);
  }
  return name;
}

std::string Base64Std(std::string_view bytes) {
  corekit::BytesBuilder b;
  b.AppendStr(bytes);
  return b.Base64String();
}

std::string Base64RawURL(std::string_view bytes) {
  std::string s = Base64Std(bytes);
  while (!s.empty() && s.back() == '=') s.pop_back();
  for (char& c : s) {
    if (c == '+') c = '-';
    if (c == '/') c = '_';
  }
  return s;
}

bool AskedAllowed(uri_task& task, const std::string& configured, const std::string& asked) {
  if (asked.empty() || !task.owner) return true;
  const std::string def = task.owner->DefaultDatasource();
  corekit::Error err = task.owner->Sources().CheckDatasource(asked, {configured, def});
  if (err) task.req->ResponseJSONValues("code", -1, "msg", err.Error());
  return !err;
}

std::string FirstOf(std::initializer_list<std::string> names) {
  for (const std::string& n : names) {
    if (!n.empty()) return n;
  }
  return "";
}

}  // namespace dbs
