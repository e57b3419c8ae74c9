// The status pages of "utils.app.vars".
#include "corekit/format.h"
#include "hux/MyProj/PrjHttpUtils/html_table.h"
#include "hux/goutils/utils/named_values.h"
#include "hux/goutils/utils/time_helpers.h"
#include "hux/plg/plgnet/plug_status_reply.h"
#include "hux/plg/plgutils/app_vars.h"
#include "hux/plg/plgutils/tree_reply.h"
#include "hux/plg/plgutils/var_texts.h"

namespace plgutils {

namespace {

// The named value's default text form, masked for a secret-looking name;
// empty when there is none.
std::string ShownNamedValue(const std::string& name) {
  auto [found, value] = utils::InvokeFactoryVarFunc(name);
  return found ? ShownVarValue(name, corekit::FormatValue(value)) : std::string();
}

}  // namespace

wrapper::SuperValue PlgUtilAppVars::varsRows(const std::string& search) {
  auto rows = wrapper::NewSVArray();
  utils::RangeFactoryVarsFuncEx(
      1, {},
      [](const std::string& a, const std::any&, const std::string& b, const std::any&) { return a < b; },
      [&rows, &search](const std::string& name, const std::any& value) {
        const std::string shown = ShownVarValue(name, corekit::FormatValue(value));
        if (search.empty() || name.find(search) != std::string::npos || shown.find(search) != std::string::npos) {
          auto row = rows.AppendObject();
          row.SetKeyString("key", name);
          row.SetKeyString("value", shown);
        }
        return true;
      });
  return rows;
}

wrapper::SuperValue PlgUtilAppVars::registerRows(const std::string& search) {
  auto rows = wrapper::NewSVArray();
  std::lock_guard lock(mu_);
  for (const auto& [name, entry] : lst) {
    if (name.find(search) == std::string::npos) continue;
    auto row = rows.AppendObject();
    row.SetKeyString("key", name);
    if (entry.kind == VarEntry::kURL) {
      row.SetKeyString("register-val", entry.item->url);
      row.SetKeyString("uptime", utils::DateTimeString2(entry.item->Uptime()));
    } else if (entry.kind == VarEntry::kList) {
      row.SetKeyString("register-val", varlsturl);
      row.SetKeyString("uptime", utils::DateTimeString2(varlstlastchanged));
    } else {
      row.SetKeyString("register-val", ShownVarValue(name, entry.text));
      row.SetKeyString("reloadTime", "");
    }
    row.SetKeyString("final-val", ShownNamedValue(name));
  }
  return rows;
}

plgnet::HttpResult PlgUtilAppVars::OnHttpStatus(plgnet::PlgHttpRec& rec) {
  const int64_t type = rec.QryAsInt("type", 0);
  if (type == 99) {
    auto st = wrapper::NewSVObject();
    st.SetKeyString("now", utils::NowString());
    if (rec.ClaimReply()) PrjHttpUtils::JSON2TableRec(*rec.RespW, "", st.AsJSONBytesEx(false, true));
  } else if (type == 98) {
    if (rec.ClaimReply()) rec.ResponseSyncListNEx(*msglst);
  } else if (type == 1) {
    ReplyTree(rec, varsRows(rec.QryAsString("searchval", "")), false);
  } else if (type == 2) {
    ReplyTree(rec, registerRows(rec.QryAsString("searchval", "")), false);
  } else {
    plgnet::ReplyIndexPage(rec, {{"status?type=99", "status"},
                                 {"status?type=98&searchval=", "msg-list"},
                                 {"status?type=2&searchval=", "register-list"},
                                 {"status?type=1&searchval=", "vars-list"}});
  }
  return {};
}

}  // namespace plgutils
