#include "hux/plg/plgnet/plug_settings.h"

#include <vector>

#include "hux/plg/plgbase/settings_decl.h"

namespace plgnet {

std::vector<plgbase::Setting> HttpApiSettings() {
  return {{"http-allow-cross-access", "text", "", ""}, {"trace-debug", "integer", "0", ""}, {"api-prefix", "text", "", ""}};
}

void DeclarePlugSettings() {
  using plgbase::SettingForm;
  // These types read the same settings.
  for (const char* type : {"http.cmd.upload", "net.http.fileupload"}) {
    plgbase::DeclareSettings(type, {
        {"json-respflag", "integer", "0", ""},
        {"http-allow-cross-access", "text", "", ""},
        {"pattern", "text", "", ""},
        {"root", "text", "", ""},
        {"view-pattern", "text", "", ""},
        {"view-listtype", "text", "", ""},
        {"view-listfiles", "text", "", ""},
        {"existsflag-def", "integer", "1", ""},
        {"max-upload-bytes", "integer", "0", "bytes"},
    });
  }
  plgbase::DeclareSettings("net.http.cache.clt", plgbase::Joined({
      {
          {"input-ex", "value", "", "", SettingForm::kFree},
          {"url", "text", "", ""},
          {"maxcache", "integer", "", ""},
          {"idle_sleep_interval_secs", "integer", "", "s"},
      },
      plgbase::PlugRefSettings("output"),
  }));
  plgbase::DeclareSettings("net.http.clt.notify", {
      {"force-reload", "integer", "0", ""},
      {"url", "text", "", ""},
  });
  plgbase::DeclareSettings("net.http.cmd.clt", {
      {"force-reload", "integer", "0", ""},
      {"url", "text", "", ""},
      {"reload-interval-secs", "integer", "0", "s"},
  });
  plgbase::DeclareSettings("net.http.filesvr", {
      {"pattern", "text", "", ""},
      {"path", "text", "", ""},
      {"listtype", "text", "", ""},
      {"listfiles", "text", "", ""},
  });
  plgbase::DeclareSettings("net.http.plgctrl", {
      {"ratelimit", "text", "100/10", ""},
      {"ratelimit-per", "text", "2/2", ""},
      {"caption", "text", "", ""},
      {"addr", "text", "", ""},
      {"http-allow-cross-access", "bool", "true", ""},
      {"host-names", "text", "", ""},
      {"webrootpath", "text", "", ""},
  });
  plgbase::DeclareSettings("net.tcpclt.raw", plgbase::Joined({
      {
          {"debug-mode", "integer", "0", ""},
          {"send-queue", "integer", "0", ""},
          {"afterconnected", "value", "", ""},
          {"afterconnected.str", "text", "", ""},
          {"remoteaddr", "text", "", ""},
      },
      plgbase::PlugRefSettings("output"),
      plgbase::PlugRefSettings("input"),
  }));
  plgbase::DeclareSettings("net.tcpsvr", plgbase::Joined({
      {
          {"msgshowlvl", "integer", "2", ""},
          {"monitor-flag", "integer", "1", ""},
          {"sending-max-cache", "integer", "102400", ""},
          {"monitor-recv-flag", "integer", "0", ""},
          {"maxonline", "integer", "", ""},
          {"timeout-secs", "integer", "", "s"},
          {"addr", "text", "", ""},
      },
      plgbase::PlugRefSettings("output"),
      {
          {"status-o", "value", "", "", SettingForm::kFree},
          {"status_o", "value", "", "", SettingForm::kFree},
      },
      plgbase::PlugRefSettings("input"),
  }));
  plgbase::DeclareSettings("net.ws.serv", {
      {"wsurl", "text", "", ""},
      {"http-allow-cross-access", "text", "", ""},
  });
  plgbase::DeclareSettings("net.ws.serv.v2023", {
      {"serviceurl", "text", "", ""},
      {"http-allow-cross-access", "text", "", ""},
  });
  plgbase::DeclareSettings("net.ws.service", {
      {"wsurl", "text", "", ""},
      {"serviceurl", "text", "", ""},
      {"http-allow-cross-access", "text", "", ""},
  });
  plgbase::DeclareSettings("net.wsclt.ex", {
      {"request-attach", "integer", "", ""},
      {"wssubtag", "integer", "", ""},
      {"url", "text", "", ""},
  });
  plgbase::DeclareSettings("net.wsclt.test", {
      {"url", "text", "", ""},
      {"do", "value", "", ""},
      {"do.url", "text", "", ""},
      {"do.client-n", "integer", "100", ""},
      {"do.topic-n", "integer", "100", ""},
      {"do.data-n", "integer", "1024", ""},
      {"do.secs", "integer", "60", "s"},
      {"do.sleepms", "integer", "100", ""},
  });
}

}  // namespace plgnet
