#include "hux/plg/plgdb/request_sources.h"

#include <algorithm>

#include "corekit/format.h"
#include "hux/goutils/db-utils/sql_ident.h"
#include "hux/goutils/utils/text_list.h"

namespace plgdb {
namespace {

std::vector<std::string> Names(const wrapper::SuperValue& v) {
  std::vector<std::string> out;
  auto add = [&](std::string_view name) {
    while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    if (!name.empty()) out.emplace_back(name);
  };
  if (!v) return out;
  if (v.IsArray()) {
    for (int64_t i = 0; i < v.Length(); i++) add(v.ValueByIndex(i).String());
    return out;
  }
  utils::RangeStringSep2(v.String(), [&](int64_t, std::string_view e) { return add(e), true; }, U';', U',');
  return out;
}

}  // namespace

bool RequestSources::In(const wrapper::SuperValue& conf) {
  return conf && (conf.Exists("request-datasources") || conf.Exists("request-dbnames"));
}

RequestSources RequestSources::From(const wrapper::SuperValue& conf) {
  RequestSources r;
  if (!conf) return r;
  r.datasources_ = Names(conf.ValueByName("request-datasources"));
  r.dbnames_ = Names(conf.ValueByName("request-dbnames"));
  return r;
}

corekit::Error RequestSources::CheckDatasource(std::string_view asked,
                                               std::initializer_list<std::string_view> own) const {
  if (asked.empty() || std::find(own.begin(), own.end(), asked) != own.end() ||
      std::find(datasources_.begin(), datasources_.end(), asked) != datasources_.end()) {
    return {};
  }
  return corekit::Errorf("不允许的数据源[%s]", asked);
}

std::pair<std::string, corekit::Error> RequestSources::DBName(std::string_view asked) const {
  if (asked.empty()) return {"", {}};
  if (auto err = db_utils::CheckDBName(asked)) return {"", err};
  const std::string lower = db_utils::LowerName(asked);
  for (const std::string& n : dbnames_) {
    if (db_utils::LowerName(n) == lower) return {n, {}};
  }
  return {"", corekit::Errorf("不允许的数据库[%s]", asked)};
}

}  // namespace plgdb
