#include "hux/plg/plgbase/leveled_messages.h"

#include "hux/goutils/utils/time_helpers.h"
#include "hux/plg/plgbase/status_page.h"

namespace plgbase {

void LeveledMessages::Ensure() {
  if (history_.Ensure()) level_.store(2);
}

void LeveledMessages::TakeLevel(const wrapper::SuperValue& conf) {
  if (conf.Exists("msgshowlvl")) level_.store(static_cast<int8_t>(conf.AsInt64("msgshowlvl", level_.load())));
}

std::any LeveledMessages::StatusPage(const corekit::Args& args,
                                     const std::function<void(wrapper::SuperValue&)>& status,
                                     const std::function<std::any()>& index) {
  auto [q, err] = NewSVArgs(true, args);
  const int64_t type = q && q.Val() ? q.AsInt64("type", 0) : 0;
  // Cut to 8 bits first: -1 (255) keeps the level.
  const auto lvl = static_cast<int8_t>(type == 97 ? q.AsInt64("lvl", -1) : -1);
  if (q) q.Clear();
  switch (type) {
    case 1:
      return wrapper::NewSVArray();
    case 97:
      if (lvl != -1) level_.store(lvl);
      return corekit::Sprintf("{\"code\":0,\"lvl\":%d}", level_.load());
    case 98:
      return history_.Get();
    case 99: {
      wrapper::SuperValue st = wrapper::NewSVObject();
      status(st);
      st.SetKeyString("now", utils::NowString());
      return st;
    }
    default:
      return index();
  }
}

}  // namespace plgbase
