/*
 * Declares which settings each plugin type reads, as rows of name, form, default and unit. Small
 * functions hold the groups that several types share, and DeclarePlugSettings joins them with each
 * type's own rows, so a default changed in a group changes for every type that joins it.
 */
#include "vek-plugs/dbs/plug_settings.h"

#include <vector>

#include "hux/plg/plgbase/settings_decl.h"
#include "hux/plg/plgdb/plug_settings.h"
#include "hux/plg/plgnet/plug_settings.h"

namespace dbs {

namespace {

// What a reader answers from: its statement.
std::vector<plgbase::Setting> ReaderSourceSettings() {
  return {{"datasource", "text", "", ""}, {"sql", "text", "", ""}};
}

// What one request may make a reader read and answer.
std::vector<plgbase::Setting> ReplyBoundSettings() {
  // The defaults are 20000 rows and 4 MiB (4 * 1048576 = 4194304).
  return {{"max-rows", "integer", "20000", ""}, {"max-reply-bytes", "integer", "4194304", "bytes"}};
}

// How long a reader keeps an answer, and how much it keeps.
std::vector<plgbase::Setting> ReplyCacheSettings() {
  // The default of cache-max-bytes is 16 MiB, the same number as KvCache::kDefaultMaxBytes (16 <<
  // 20), so the two should change together.
  return {{"cache-expire-secs", "integer", "3", "s"},
          {"max-key-bytes", "integer", "256", "bytes"},
          {"cache-max-bytes", "integer", "16777216", "bytes"}};
}

}  // namespace

void DeclarePlugSettings() {
  using plgbase::SettingForm;
  plgbase::DeclareSettings("db.datasource", plgdb::DatasourceListSettings("datasource"));
  // These types read the same settings.
  for (const char* type : {"db.reader", "db.varlst.reader"}) {
    plgbase::DeclareSettings(type, plgbase::Joined({
        plgnet::HttpApiSettings(),
        ReaderSourceSettings(),
        ReplyBoundSettings(),
        ReplyCacheSettings(),
    }));
  }
  // Unlike the readers above, this type joins no cache settings.
  plgbase::DeclareSettings("db.table2list", plgbase::Joined({
      plgnet::HttpApiSettings(),
      ReaderSourceSettings(),
      {
          {"fieldMap", "text", "", ""},
      },
      ReplyBoundSettings(),
  }));
  // A "value" whose members have dotted rows of their own, such as sqlloader-conf and list, is
  // declared without a form; the other values are kFree. The two reply bounds are written out
  // again here and not taken from ReplyBoundSettings, so a new default there does not reach this
  // type.
  plgbase::DeclareSettings("plgs.dbs", plgbase::Joined({
      {
          {"sqlloader-conf", "value", "", ""},
          {"sqlloader-conf.home", "text", "", ""},
          {"sqlloader-conf.typemap", "value", "", "", SettingForm::kFree},
          {"default-datasource", "text", "", ""},
      },
      plgnet::HttpApiSettings(),
      {
          {"list", "value", "", ""},
          {"list[].uri", "text", "", ""},
          {"list[].handle", "text", "", ""},
          {"list[].type", "text", "", ""},
          {"list[].check", "text", "", ""},
          {"list[].check.args", "value", "", "", SettingForm::kFree},
          {"list[].datasource", "text", "", ""},
          {"list[].sql", "value", "", "", SettingForm::kFree},
          {"list[].sql-file", "text", "", ""},
          {"list[].fieldMap", "value", "", "", SettingForm::kFree},
          {"list[].list-field", "text", "", ""},
          {"list[].preloadfile-home", "text", "", ""},
          {"list[].table", "text", "", ""},
          {"list[].keyfields", "text", "", ""},
          {"list[].templ", "value", "", "", SettingForm::kFree},
          {"list[].blfields", "text", "", ""},
          {"list[].wlfields", "text", "", ""},
          {"list[].redirect", "text", "", ""},
          {"list[].request-templ", "value", "", "", SettingForm::kFree},
          {"list[].max-timeout-secs", "integer", "60", "s"},
          {"max-rows", "integer", "20000", ""},
          {"max-reply-bytes", "integer", "4194304", "bytes"},
          {"request-datasources", "text", "", ""},
          {"request-dbnames", "value", "", "", SettingForm::kFree},
      },
  }));
}

}  // namespace dbs
