#include "hux/MyProj/PrjHttpServ/db_res.h"

#include <memory>
#include <vector>

#include "hux/goutils/db-utils/sql_literal.h"
#include "hux/goutils/utils/sync_map_group.h"

namespace PrjHttpServ {
namespace {

using RecPtr = std::shared_ptr<const dbresRec>;

utils::GSyncMapGroup& Registry() {
  static utils::GSyncMapGroup& m = *new utils::GSyncMapGroup;
  return m;
}

struct Param {
  std::string name;
  wrapper::SuperValue value;
};

std::vector<Param> CollectParams(const wrapper::SuperValue& params) {
  std::vector<Param> out;
  if (params.IsObject()) {
    params.Range([&](std::string_view key, const wrapper::SuperValue& v) {
      out.push_back({std::string(key), v.IsObject() ? v.ValueByName("val") : v});
      return true;
    });
  } else if (params.IsArray()) {
    params.Range([&](std::string_view, const wrapper::SuperValue& item) {
      if (item.Exists("id")) out.push_back({item.StringByName("id", ""), item.ValueByName("val")});
      return true;
    });
  }
  return out;
}

const Param* FindParam(const std::vector<Param>& params, std::string_view name) {
  for (const Param& p : params) {
    if (p.name == name) return &p;
  }
  return nullptr;
}

// The text of a value placed inside a quoted text of the template, so that
// it cannot end that quote. Backslashes escape only where the session
// reads them so (not under the "mssql" dialect).
std::string EscapeInside(char quote, const std::string& text, std::string_view dbtype) {
  if (quote == '\'') return db_utils::EscapeSQLStr(text, dbtype);
  const bool backslashes = dbtype != db_utils::kDBTypeMSSQL;
  std::string out;
  for (char c : text) {
    if (c == quote) out += quote;                                // "" and `` stand for the character
    if (c == '\\' && quote == '"' && backslashes) out += '\\';  // as in '...' texts
    out += c;
  }
  return out;
}

// Fills the placeholders in one pass over the template, tracking its quoted
// texts ('...', "..." and `...`, with doubled quotes and, but for names and
// the "mssql" dialect, backslash escapes inside).
std::string Fill(std::string_view sql, const std::vector<Param>& params, std::string_view dbtype) {
  const bool backslashes = dbtype != db_utils::kDBTypeMSSQL;
  std::string out;
  out.reserve(sql.size());
  char quote = 0;
  for (size_t i = 0; i < sql.size(); i++) {
    const char c = sql[i];
    if (c == '$') {
      const size_t end = sql.find('$', i + 1);
      if (end != std::string_view::npos) {
        if (const Param* p = FindParam(params, sql.substr(i + 1, end - i - 1))) {
          out += quote ? EscapeInside(quote, p->value.String(), dbtype)
                       : db_utils::ToSQLValEx(p->value.Variant(), dbtype);
          i = end;
          continue;
        }
      }
      out += c;
      continue;
    }
    out += c;
    if (quote == 0) {
      if (c == '\'' || c == '"' || c == '`') quote = c;
    } else if (c == '\\' && quote != '`' && backslashes && i + 1 < sql.size()) {
      out += sql[++i];
    } else if (c == quote) {
      quote = 0;  // a doubled quote reopens at once
    }
  }
  return out;
}

}  // namespace

void RegisterDBResEx(std::string_view key, const wrapper::SuperValue& conf, uint64_t restype,
                     std::string_view groupid) {
  auto rec = std::make_shared<dbresRec>();
  rec->restype = restype;
  rec->groupid = std::string(groupid);
  rec->conf = conf;
  Registry().Set(std::string(key), RecPtr(rec));
}

int64_t RegisterDBResListEx(std::string_view prefix, const wrapper::SuperValue& list, uint64_t restype,
                            std::string_view groupid) {
  if (!list || !(list.IsArray() || list.IsObject())) return 0;
  const bool isArray = list.IsArray();
  int64_t n = 0;
  list.Range([&](std::string_view member, const wrapper::SuperValue& item) {
    const std::string id = item.StringByName("id", "");
    if (!id.empty()) {
      RegisterDBResEx(std::string(prefix) + id, item.ValueByName("conf"), restype, groupid);
    } else if (!isArray) {
      RegisterDBResEx(std::string(prefix) + std::string(member), item, restype, groupid);
    } else {
      return true;
    }
    n++;
    return true;
  });
  return n;
}

std::pair<int64_t, corekit::Error> RegisterDBResFromJson(std::string_view prefix, const wrapper::SuperValue& doc,
                                                         uint64_t restype, std::string_view groupid) {
  wrapper::SuperValue list = doc;
  if (!doc.IsArray()) {
    if (doc.Exists("list")) {
      list = doc.ValueByName("list");
    } else if (doc.Exists("plugins")) {
      list = doc.ValueByName("plugins");
    }
  }
  return {RegisterDBResListEx(prefix, list, restype, groupid), {}};
}

std::pair<int64_t, corekit::Error> RegisterDBResFromFile(std::string_view prefix, const std::string& filename,
                                                         uint64_t restype, std::string_view groupid) {
  auto [doc, err] = wrapper::NewSVFromFile(filename);
  if (err) return {0, err};
  return RegisterDBResFromJson(prefix, doc, restype, groupid);
}

wrapper::SuperValue GetDBRes(std::string_view key) {
  const std::any v = Registry().Get(std::string(key), std::any());
  const auto* rec = std::any_cast<RecPtr>(&v);
  return rec ? (*rec)->conf : wrapper::SuperValue();
}

std::string GetDBResSQLEx(const wrapper::SuperValue& conf, std::string_view name, const wrapper::SuperValue& params,
                          std::string_view dbtype) {
  if (!conf || !conf.Exists(name)) return "";
  const wrapper::SuperValue entry = conf.ValueByName(name);
  const std::string sql = entry.IsObject() ? entry.StringByName("sql", "") : entry.String();
  const std::vector<Param> collected = CollectParams(params);
  if (collected.empty()) return sql;
  return Fill(sql, collected, dbtype);
}

std::string GetDBResSQL(std::string_view key, std::string_view name, const wrapper::SuperValue& params,
                        std::string_view dbtype) {
  return GetDBResSQLEx(GetDBRes(key), name, params, dbtype);
}

void DBResCleanEx(uint64_t restype, std::string_view groupid) {
  Registry().Range([&](const std::any& key, const std::any& v) {
    const auto* rec = std::any_cast<RecPtr>(&v);
    if (rec && (*rec)->restype == restype && (*rec)->groupid == groupid) Registry().Remove(key);
    return true;
  });
}

void DBResClean(std::string_view groupid) {
  Registry().Range([&](const std::any& key, const std::any& v) {
    const auto* rec = std::any_cast<RecPtr>(&v);
    if (rec && (*rec)->groupid == groupid) Registry().Remove(key);
    return true;
  });
}

}  // namespace PrjHttpServ
