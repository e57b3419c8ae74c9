// The list sources the list plugins share: how their settings are taken
// from a configuration, and the readers of inline text rows and of SQL
// queries. Named values ("$$name$$") are replaced once, when a text is
// taken; file-name placeholders are the readers' callers' to replace at
// every use. The SQL text is the operator's configuration and runs as
// written. Values, no state of their own; thread-safe.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "corekit/error.h"
#include "hux/MyProj/wrapper/super_value.h"

namespace plgutils {

// A text setting taken only when present and not empty, with named values
// replaced; true when it differs from the text held.
bool TakeNamedText(const wrapper::SuperValue& conf, std::string_view key, std::string& held);

struct ListSources {
  wrapper::SuperValue srcJSON;  // a private copy of "src-json"; none until given
  std::string filenameJson;
  std::string srctxtData;
  std::string sql;
  std::string datasource;
  std::string url;

  // "src-json" (a copy replacing the held one when their texts differ),
  // "filename-json", "src-txtdata" (also when empty), "sql" (with
  // "datasource", default "main") and "url"; a missing key keeps its
  // setting. True when one of them took a new value.
  bool Take(const wrapper::SuperValue& conf);
};

// Rows at "\n", columns at ",", the first row naming the columns.
wrapper::SuperValue TextRows(const std::string& text);

// The query's rows on the datasource, one object per row with lower-case
// column names; more rows than the access object's limit (20000) fail.
// The connection is given back before this returns.
std::pair<wrapper::SuperValue, corekit::Error> QueryRows(const std::string& datasource, const std::string& query);

}  // namespace plgutils
