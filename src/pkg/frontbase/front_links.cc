#include "pkg/frontbase/front_links.h"

#include "pkg/frontbase/rover_base.h"
#include "vek-plugs/sp/sputils/conf_map.h"

namespace frontbase {

void FrontLinks::Reload(const wrapper::SuperValue& conf, const std::string& id) {
  vrsHtPlg.ReloadConf(conf.ValueByName("vrsHeight"));
  itrfPlg.ReloadConf(conf.ValueByName("itrf"));
  authPlg.ReloadConf(conf.ValueByName("auth"));
  regionPlg.ReloadConf(conf.ValueByName("region"));
  if (!authSub) authSub = sputils::NewSpBaseSub(id);
  if (!tracePub) tracePub = sputils::NewSpBasePub(id);
  (void)authSub->ReloadConfMap(sputils::SV2ConfMap(conf.ValueByName("authNotify")),
                               [](const std::string&, const std::string&, const corekit::Args& a) {
                                 (void)OnAccountNotice(a);
                                 return true;
                               });
  (void)tracePub->ReloadConfMap(sputils::SV2ConfMap(conf.ValueByName("tracePub")),
                                [](const std::string&, const std::string&, const corekit::Args&) { return true; });
}

void FrontLinks::Close() {
  if (tracePub) (void)tracePub->Close();
  if (authSub) (void)authSub->Close();
  authPlg.Release();
  regionPlg.Release();
  vrsHtPlg.Release();
  itrfPlg.Release();
}

void FrontLinks::Status(wrapper::SuperValue& st) {
  st.SetKeyString("vrsHeight", vrsHtPlg.StatusString());
  st.SetKeyString("regionPlg", regionPlg.StatusString());
  st.SetKeyString("itrfPlg", itrfPlg.StatusString());
}

}  // namespace frontbase
