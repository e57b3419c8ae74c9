#include "vek-plugs/sp/plugin/sp_plg_base.h"

#include "corekit/tasks/patrol_task.h"
#include "hux/plg/plgbase/status_index.h"
#include "hux/plg/plgbase/status_page.h"
#include "vek-plugs/sp/sputils/conf_map.h"

namespace plugin {

const std::any* DataPayload(const corekit::Args& args) {
  const int64_t code = MessageCode(args);
  return (code == 0 || code == 1) && args.size() >= 2 ? &args[1] : nullptr;
}

int64_t MessageCode(const corekit::Args& args) {
  if (args.empty()) return -1;
  if (const auto* i = std::any_cast<int64_t>(&args[0])) return *i;
  if (const auto* u = std::any_cast<uint64_t>(&args[0])) return static_cast<int64_t>(*u);
  return -1;
}

void SpPlgBase::BeginConf() { msgs.Ensure(); }

void SpPlgBase::EndConf(const wrapper::SuperValue& conf) {
  msgs.TakeLevel(conf);
  // Nothing to do there: the entry shows the plugin among the patrol's.
  tasks::DefaultPatrolTask()->AddTask(GetPlugID(), 30 * corekit::Second, [](const std::any&, const corekit::Args&) {});
}

void SpPlgBase::EndClose() {
  PlgBase::Close();
  tasks::DefaultPatrolTask()->DelTask(GetPlugID());
}

corekit::Error SpPlgBase::ReloadHandle(sputils::SpHandle& h, const char* name, const wrapper::SuperValue& v,
                                      const subpub::SubCallback& cb) {
  const corekit::StrMap settings = sputils::SV2ConfMap(v);
  corekit::Error err = h.ReloadConfMap(settings, cb);
  if (!err || settings.empty()) return {};
  return corekit::Errorf("%s:%s", name, err.Error());
}

std::any SpPlgBase::DoStatusRequestRequest(const corekit::Args& args) {
  auto status = [this](wrapper::SuperValue& st) {
    st.SetKeyInt("msgShowLvl", msgs.Level());
    FillStatus(st);
  };
  auto index = [this]() -> std::any {
    if (IndexListsItems()) return plgbase::HistoryIndexPage(true);
    return PrjHttpUtils::HtmlPage{plgbase::IndexPage({{"status?type=99", "status"},
                                                      {"status?type=98&n=100&searchval=", "msglist"},
                                                      {"status?type=97&lvl=", "msgshowlvl"}})};
  };
  return msgs.StatusPage(args, status, index);
}

}  // namespace plugin
