#include "hux/plg/plgnet/file_serv_plg.h"

#include "corekit/format.h"
#include "hux/goutils/httpmux/serve_mux.h"
#include "hux/goutils/utils/logger.h"
#include "hux/plg/plgbase/plug_notify.h"
#include "hux/plg/plgnet/conf_apply.h"
#include "hux/plg/plgnet/dir_route.h"

namespace plgnet {

corekit::Error NetHttpFileSvrPlugin::ReloadConf(const wrapper::SuperValue& conf) {
  if (!conf) return {};
  const std::string oldPattern = pattern;
  bool changed = ApplyConfText(conf, "pattern", pattern);
  changed = ApplyConfText(conf, "path", path) || changed;
  changed = ApplyConfText(conf, "listtype", listtype) || changed;
  changed = ApplyConfBool(conf, "listfiles", listfiles) || changed;
  if (!changed) return {};
  if (routed) httpmux::UnHandle(oldPattern);
  routed = false;
  if (pattern.empty()) return {};
  if (listtype.empty()) listtype = "html";
  DirRouteConf rc{pattern, path, listtype, listfiles, [cross = allowcross] { return cross; }};
  routed = httpmux::Handle(pattern, NewDirRouteHandler(rc));
  if (!routed) return corekit::Errorf("%s, 注册失败, 请检查是否启用http插件", DirRouteText(rc));
  utils::AppLogger().InfoTypef(GetPlugID(), "%s", DirRouteText(rc));
  return {};
}

std::pair<std::any, corekit::Error> NetHttpFileSvrPlugin::OnObjectNotify(const std::any&, int64_t event,
                                                                         const std::any& data) {
  return plgbase::HandleObjectNotify(event, data, *this, [this] {
    if (routed) httpmux::UnHandle(pattern);
    routed = false;
    Close();
  });
}

}  // namespace plgnet
