#include "hux/plg/plgutils/list_sources.h"

#include "hux/MyProj/PrjDBUtils/dao_helper.h"
#include "hux/MyProj/wrapper/text_table.h"
#include "hux/goutils/utils/placeholder_values.h"

namespace plgutils {

bool TakeNamedText(const wrapper::SuperValue& conf, std::string_view key, std::string& held) {
  std::string text = conf.StringByName(key, "");
  if (text.empty()) return false;
  text = utils::ReplacePlaceholder(text, "$$", "$$");
  const bool changed = text != held;
  held = std::move(text);
  return changed;
}

bool ListSources::Take(const wrapper::SuperValue& conf) {
  bool changed = false;
  if (auto src = conf.ValueByName("src-json")) {
    auto copy = src.CloneCache(false);
    if (!srcJSON || srcJSON.AsJSONBytesEx(false, false) != copy.AsJSONBytesEx(false, false)) {
      srcJSON = copy;
      changed = true;
    }
  }
  changed = TakeNamedText(conf, "filename-json", filenameJson) || changed;
  if (conf.Exists("src-txtdata")) {
    std::string text = conf.StringByName("src-txtdata", "");
    changed = changed || text != srctxtData;
    srctxtData = std::move(text);
  }
  if (!conf.StringByName("sql", "").empty()) {
    changed = TakeNamedText(conf, "sql", sql) || changed;
    datasource = conf.StringByName("datasource", "main");
  }
  changed = TakeNamedText(conf, "url", url) || changed;
  return changed;
}

wrapper::SuperValue TextRows(const std::string& text) {
  auto rows = wrapper::NewSVArray();
  wrapper::TextData2SVArray(text, rows, "\n", ",", true);
  return rows;
}

std::pair<wrapper::SuperValue, corekit::Error> QueryRows(const std::string& datasource, const std::string& query) {
  auto rows = wrapper::NewSVArray();
  auto dao = PrjDBUtils::NewDAOHelper(datasource);
  dao->QueryPackLowerFieldName = true;
  auto [n, err] = dao->QueryData(query, rows, nullptr);
  dao->Close();
  return {rows, err};
}

}  // namespace plgutils
