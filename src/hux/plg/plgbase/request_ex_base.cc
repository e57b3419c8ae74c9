/*
 * Holds the configuration, closing and message intake common to the request plugins. PrepareConf
 * ties the handles to this plugin and adds the patrol entry; Close takes both down again. Incoming
 * data passes through TakeMessage, where an empty id tells the caller to drop the message.
 */
#include "hux/plg/plgbase/request_ex_base.h"

#include "corekit/tasks/patrol_task.h"
#include "hux/goutils/utils/time_helpers.h"
#include "hux/plg/plgbase/status_index.h"
#include "hux/plg/plgbase/status_page.h"

namespace plgbase {

corekit::Error RequestExBase::Close() {
  PlgBase::Close();
  reqPlg->Release();
  respPlg->Release();
  tasks::DefaultPatrolTask()->DelTask(PatrolKey());
  return {};
}

void RequestExBase::PrepareConf() {
  auto self = weak_from_this().lock();
  reqPlg->ConfigOwnerPlug(self);
  respPlg->ConfigOwnerPlug(self);
  msglst.Ensure();
  // The entry's function does nothing. Its key is this object's address, which is how Close finds
  // it again.
  tasks::DefaultPatrolTask()->AddTask(PatrolKey(), 30 * corekit::Second,
                                      [](const std::any&, const corekit::Args&) {});
}

void RequestExBase::WarnIllegal(const std::any& data) { LogWarnMessage("[非法数据]:接收到非法的数据:%+v", data); }

std::pair<wrapper::SuperValue, std::string> RequestExBase::TakeMessage(const std::any& data) {
  if (!data.has_value()) return {};
  auto [v, err] = OwnTree(data);
  if (err || !v || !v.Val()) {
    WarnIllegal(data);
    return {};
  }
  // The id is read but stays in the tree: {"__request_uuid":"a","q":1} gives the whole object and
  // "a". Callers remove the member themselves.
  std::string id = v.StringByName(kRequestUUID, "");
  if (id.empty()) WarnIllegal(v.String());
  return {v, id};
}

std::any RequestExBase::Sender() {
  auto self = weak_from_this().lock();
  // An object that no shared pointer owns any more gives an empty value, not a value holding a
  // null pointer.
  return self ? std::any(corekit::ObjectPtr(self)) : std::any();
}

std::any RequestExBase::OnRequestStatus(const corekit::Args& args) {
  auto [q, err] = NewSVArgs(false, args);
  if (!q || !q.Val()) return corekit::NewError("非法的参数");
  switch (q.AsInt64("type", 0)) {
    case 1:
      return wrapper::NewSVArray();
    case 98:
      return MsgList();
    case 99: {
      wrapper::SuperValue st = wrapper::NewSVObject();
      st.SetKeyString("now", utils::NowString());
      return st;
    }
    default:
      break;
  }
  return HistoryIndexPage(false);
}

std::pair<wrapper::SuperValue, corekit::Error> OwnTree(const std::any& data) {
  if (const auto* sv = std::any_cast<wrapper::SuperValue>(&data)) {
    // A tree handle without content is refused here, before the copy is tried.
    if (!*sv || !sv->Val()) return {{}, corekit::NewError("empty value tree")};
    return {sv->CloneCache(false), {}};
  }
  return wrapper::NewSVFrom(data, false);
}

}  // namespace plgbase
