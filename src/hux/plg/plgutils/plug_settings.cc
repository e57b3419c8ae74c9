#include "hux/plg/plgutils/plug_settings.h"

#include "hux/plg/plgbase/settings_decl.h"
#include "hux/plg/plgnet/plug_settings.h"
#include "hux/plg/wredis/plug_settings.h"

namespace plgutils {

void DeclarePlugSettings() {
  using plgbase::SettingForm;
  plgbase::DeclareSettings("gis.region", {
      {"msgshowlvl", "integer", "0", ""},
      {"url", "text", "", ""},
      {"local-file", "text", "", ""},
  });
  plgbase::DeclareSettings("utils.app.ctrl", {
      {"debug-mode", "integer", "", ""},
      {"workers", "value", "", ""},
      {"workers.work-max-n", "integer", "", ""},
      {"workers.work-min-n", "integer", "", ""},
  });
  plgbase::DeclareSettings("utils.app.vars", {
      {"vars", "value", "", "", SettingForm::kFree},
      {"varsfromurl", "value", "", "", SettingForm::kFree},
      {"varlst-url", "text", "", ""},
      {"varlst-prefix", "text", "", ""},
      {"varsfromurl-reload-interval-secs", "number", "10", "s"},
  });
  plgbase::DeclareSettings("utils.extract.list", plgbase::Joined({
      {
          {"item-templ", "value", "", "", SettingForm::kFree},
          {"item-renamefields", "text", "", ""},
          {"item-removefields", "text", "", ""},
          {"srcPlg", "value", "", "", SettingForm::kFree},
          {"srcPlgArgs", "text", "", ""},
      },
      plgbase::PlugRefSettings("output"),
      {
          {"src-json", "value", "", "", SettingForm::kFree},
          {"filename-json", "text", "", ""},
          {"src-txtdata", "text", "", ""},
          {"sql", "text", "", ""},
          {"datasource", "text", "main", ""},
          {"url", "text", "", ""},
          {"interval", "number", "", "s"},
          {"reload-interval-secs", "number", "", "s"},
          {"load-delay-secs", "integer", "20", "s"},
      },
  }));
  plgbase::DeclareSettings("utils.json.pack", plgbase::Joined({
      {
          {"maxcache", "integer", "10240", ""},
          {"pack-max-num", "integer", "10", ""},
          {"interval-secs", "integer", "5", "s"},
      },
      plgbase::PlugRefSettings("output"),
  }));
  plgbase::DeclareSettings("utils.obj.match", {
      {"row-sep", "text", " ", ""},
      {"file", "text", "", ""},
      {"srcText", "text", "", ""},
  });
  plgbase::DeclareSettings("utils.objstorage", plgbase::Joined({
      {
          {"match-cycle", "integer", "0", ""},
          {"redis", "value", "", ""},
      },
      wredis::RedisClientSettings("redis."),
      plgnet::HttpApiSettings(),
      {
          {"reload-cron-exp", "text", "", ""},
          {"url", "text", "", ""},
          {"local-file", "text", "", ""},
      },
  }));
  plgbase::DeclareSettings("utils.objstorage.adapter", {
      {"data-repl", "text", "", ""},
      {"url", "text", "", ""},
  });
  plgbase::DeclareSettings("utils.plug.maker.mix", {
      {"row-proc", "text", "", ""},
      {"json-preproc", "text", "", ""},
      {"templ-parse-ver", "integer", "0", ""},
      {"checkremove-flag", "integer", "1", ""},
      {"conf_templ", "text", "", ""},
      {"srcPlg", "value", "", "", SettingForm::kFree},
      {"srcPlgArgs", "text", "", ""},
      {"src-json", "value", "", "", SettingForm::kFree},
      {"filename-json", "text", "", ""},
      {"src-txtdata", "text", "", ""},
      {"sql", "text", "", ""},
      {"datasource", "text", "main", ""},
      {"url", "text", "", ""},
      {"filename-text", "text", "", ""},
      {"interval", "number", "", "s"},
      {"reload-interval-secs", "number", "", "s"},
      {"load-delay-secs", "integer", "20", "s"},
  });
}

}  // namespace plgutils
