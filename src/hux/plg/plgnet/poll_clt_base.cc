#include "hux/plg/plgnet/poll_clt_base.h"

#include "corekit/clock.h"
#include "hux/goutils/utils/logger.h"
#include "hux/goutils/utils/time_helpers.h"
#include "hux/goutils/utils/time_wheel_default.h"
#include "hux/plg/plgbase/plug_notify.h"
#include "hux/plg/plgbase/process_texts.h"
#include "hux/plg/plgnet/mask_texts.h"

namespace plgnet {
namespace {

std::atomic<corekit::Duration>& checkInterval() {
  static std::atomic<corekit::Duration> d{10 * corekit::Second};
  return d;
}

}  // namespace

corekit::Duration PlgHttpPollBase::ConfigCheckInterval(corekit::Duration d) { return checkInterval().exchange(d); }

void PlgHttpPollBase::logInfo(const std::string& text) const { utils::AppLogger().InfoTypef(GetPlugID(), "%s", text); }

void PlgHttpPollBase::logWarn(const std::string& text) const { utils::AppLogger().WarnTypef(GetPlugID(), "%s", text); }

std::string PlgHttpPollBase::target() const {
  std::lock_guard lock(mu_);
  return plgbase::ReplacePlaceholderForFileName(url);
}

corekit::Error PlgHttpPollBase::ReloadConf(const wrapper::SuperValue& conf) {
  const bool forced = conf.AsInt64("force-reload", 0) == 1;
  {
    std::lock_guard lock(mu_);
    if (std::string u = conf.StringByName("url", ""); !u.empty()) {
      // Kept with its placeholders: every check computes the target anew,
      // so a date in it moves on.
      url = u;
      if (plgbase::ReplacePlaceholderForFileName(url) != lastRequestURL) request_succ_n = 0;
    }
    if (forced) request_succ_n = 0;
  }
  reloadMore(conf, forced);
  uint32_t zero = 0;
  if (startflag.compare_exchange_strong(zero, 1)) {
    std::weak_ptr<PlgHttpPollBase> weak = std::static_pointer_cast<PlgHttpPollBase>(shared_from_this());
    utils::AddTaskFxiedInterval(std::any(plgbase::AddressText(this)), checkInterval().load(), [weak] {
      auto self = weak.lock();
      return self && self->check();
    });
  }
  return {};
}

bool PlgHttpPollBase::check() {
  if (startflag.load() != 1) return false;
  const std::string t = target();
  bool fetch;
  {
    std::lock_guard lock(mu_);
    last_request_task_t = corekit::Now().Local();
    if (t != lastRequestURL) request_succ_n = 0;
    fetch = request_succ_n == 0;
  }
  if (fetch) runRequest();
  return startflag.load() == 1;
}

void PlgHttpPollBase::runRequest() {
  if (requesting.exchange(true)) return;
  Request();
  requesting.store(false);
}

std::pair<std::any, corekit::Error> PlgHttpPollBase::OnObjectNotify(const std::any&, int64_t event,
                                                                    const std::any& data) {
  return plgbase::HandleObjectNotify(event, data, *this, [this] {
    startflag.store(0);
    onRelease();
    Close();
  });
}

wrapper::SuperValue PlgHttpPollBase::statusObject() const {
  auto st = wrapper::NewSVObject();
  std::lock_guard lock(mu_);
  st.SetKeyInt("request_succ_n", request_succ_n);
  st.SetKeyInt("startflag", startflag.load());
  st.SetKeyString("last_request_task_t", utils::DateTimeString2(last_request_task_t));
  st.SetKeyString("last_resp", MaskedJSONText(last_resp));
  st.SetKeyString("last-resp-t", utils::DateTimeString2(last_resp_t));
  return st;
}

}  // namespace plgnet
