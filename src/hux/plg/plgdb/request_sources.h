// Where a request may have its statements run: besides the plugin's own
// datasource, only the datasources and databases its settings list, so
// that a plugin configured for one database never reads another because
// a request named it. Immutable once made; copied with the settings.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corekit/error.h"
#include "hux/MyProj/wrapper/super_value.h"

namespace plgdb {

class RequestSources {
 public:
  // Whether conf gives either list.
  static bool In(const wrapper::SuperValue& conf);
  // "request-datasources" and "request-dbnames" of conf: names separated
  // by ";" or ",", or an array of names; none lists nothing.
  static RequestSources From(const wrapper::SuperValue& conf);
  // None when asked is empty, one of own (the plugin's own datasources)
  // or listed; else "不允许的数据源[asked]".
  corekit::Error CheckDatasource(std::string_view asked, std::initializer_list<std::string_view> own) const;
  // The database asked for as the list spells it, letter case ignored;
  // "" for none; "非法的数据库名[asked]" for a name that is not plain,
  // "不允许的数据库[asked]" for one not listed.
  std::pair<std::string, corekit::Error> DBName(std::string_view asked) const;

 private:
  std::vector<std::string> datasources_, dbnames_;
};

}  // namespace plgdb
