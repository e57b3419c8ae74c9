// The file server plugin "net.http.filesvr": publishes one local directory
// for reading on one route of the shared router (whole files, byte
// ranges, conditional requests, HTML or JSON listings) and removes it
// again on release. No threads, no status pages.
//
// Configuration and release run on the loading thread.
#pragma once

#include <any>
#include <cstdint>
#include <string>
#include <utility>

#include "hux/MyProj/wrapper/plugin_interfaces.h"
#include "hux/goutils/utils/capabilities.h"
#include "hux/plg/plgbase/plg_base.h"

namespace plgnet {

class NetHttpFileSvrPlugin : public plgbase::PlgBase, public wrapper::IReloadConf, public utils::IObjectNotify {
 public:
  // Fails with "pattern:[%s], path:[%s], listtype:%s, listfiles:%s, 注册失败,
  // 请检查是否启用http插件" when the route is taken or there is no shared
  // router; the settings stay and a later change tries again.
  corekit::Error ReloadConf(const wrapper::SuperValue& conf) override;
  // 2: ReloadConf ("非法的JSON配置" without a value tree); 1: the route is
  // removed when this plugin holds it.
  std::pair<std::any, corekit::Error> OnObjectNotify(const std::any& sender, int64_t event,
                                                     const std::any& data) override;

 private:
  std::string pattern;
  std::string path;
  std::string listtype;
  bool listfiles = true;
  bool allowcross = true;
  // A route refused to this plugin belongs to another and is never removed
  // by this one.
  bool routed = false;
};

}  // namespace plgnet
