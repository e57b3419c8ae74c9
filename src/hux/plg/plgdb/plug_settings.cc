#include "hux/plg/plgdb/plug_settings.h"

#include <string>
#include <vector>

#include "hux/plg/plgbase/settings_decl.h"

namespace plgdb {

std::vector<plgbase::Setting> DatasourceListSettings(const std::string& key) {
  std::vector<plgbase::Setting> out{{key, "value", "", ""}};
  for (const char* member : {"id", "connstring", "drivername", "dbtype", "field-prefix", "field-suffix"}) {
    out.push_back({key + "[]." + member, "text", "", ""});
  }
  return out;
}

void DeclarePlugSettings() {
  using plgbase::SettingForm;
  plgbase::DeclareSettings("db.base", plgbase::Joined({
      DatasourceListSettings("datasource"),
      {
          {"default-datasource", "text", "", ""},
          {"default-datasourceid", "text", "", ""},
          {"dbblock-max", "integer", "", ""},
          {"trace-debug", "integer", "", ""},
          {"api-dbhandler", "text", "", ""},
          {"api-prefix", "text", "", ""},
          {"dbup_task_key", "text", "", ""},
          {"db-res-file", "text", "", ""},
          {"db-res-url", "text", "", ""},
          {"db-res-prefix", "text", "", ""},
          {"http-allow-cross-access", "text", "", ""},
          {"dbres", "value", "", ""},
          {"dbres[].id", "text", "", ""},
          {"dbres[].conf", "value", "", ""},
          {"dbres[].conf.$sel", "value", "", "", SettingForm::kFree},
          {"dbres[].conf.$update", "value", "", "", SettingForm::kFree},
          {"dbres[].conf.$exec", "value", "", "", SettingForm::kFree},
          {"dbres[].conf.$sql", "value", "", "", SettingForm::kFree},
          {"dbres[].$sel", "value", "", "", SettingForm::kFree},
          {"dbres[].$update", "value", "", "", SettingForm::kFree},
          {"dbres[].$exec", "value", "", "", SettingForm::kFree},
          {"dbres[].$sql", "value", "", "", SettingForm::kFree},
          {"request-datasources", "text", "", ""},
          {"request-dbnames", "text", "", ""},
      },
  }));
}

}  // namespace plgdb
