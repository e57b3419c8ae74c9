#include "hux/plg/plgnet/cmd_poll_clt.h"

#include "corekit/clock.h"
#include "corekit/format.h"
#include "hux/MyProj/PrjHttpClt/http_clt.h"
#include "hux/goutils/utils/secret_text.h"
#include "hux/plg/plgbase/interfaces.h"
#include "hux/plg/plgbase/plug_load.h"
#include "hux/plg/plgnet/mask_texts.h"
#include "hux/plg/plgnet/plug_status_reply.h"

namespace plgnet {

PlgCmdHttpClt::~PlgCmdHttpClt() { stopTimer(); }

void PlgCmdHttpClt::reloadMore(const wrapper::SuperValue& conf, bool forced) {
  if (forced) {
    std::lock_guard lock(mu_);
    last_resp.clear();
  }
  const int64_t secs = conf.AsInt64("reload-interval-secs", 0);
  std::lock_guard lock(timerMu_);
  // A stopped timer keeps its interval and would not start again on the
  // same one: a new timer takes its place.
  if (!timer || (secs > 0 && !timerRunning)) {
    if (timer) timer->Close();
    timer = utils::NewTimer();
    timer->SkipFirstTime = 1;
    timer->TrigID = std::any(plgbase::AddressText(this) + "/reload");
    std::weak_ptr<PlgCmdHttpClt> weak = std::static_pointer_cast<PlgCmdHttpClt>(shared_from_this());
    timer->OnTimer = [weak](const std::any&) {
      if (auto self = weak.lock()) self->runRequest();
    };
  }
  timer->ConfigInterval(secs > 0 ? secs * corekit::Second : 0, 0);
  timerRunning = secs > 0;
}

void PlgCmdHttpClt::stopTimer() {
  std::lock_guard lock(timerMu_);
  if (timer) timer->Close();
  timerRunning = false;
}

void PlgCmdHttpClt::onRelease() { stopTimer(); }

void PlgCmdHttpClt::Request() {
  const std::string t = target();
  auto [doc, err] = PrjHttpClt::GetUrlAsJSON(t);
  if (err) {
    logWarn(corekit::Sprintf("获取命令数据异常:%s, url:%s", utils::MaskSecretText(err.Error()),
                             utils::MaskSecretText(t)));
    return;
  }
  const std::string text = doc.AsJSONBytesEx(false, true);
  {
    std::lock_guard lock(mu_);
    // An unchanged document is never loaded twice.
    if (text == last_resp) return;
    last_resp = text;
    last_resp_t = corekit::Now().Local();
  }
  wrapper::SuperValue list = doc.IsArray() ? doc : doc.ValueByName(doc.Exists("list") ? "list" : "cmd-list");
  if (!list || !(list.IsArray() || list.IsObject()) || list.Length() == 0) {
    logWarn(corekit::Sprintf("缺少命令数据:%s", MaskedJSONText(text)));
    return;
  }
  auto res = plgbase::ReloadPlgFromJSONList(list);
  if (res.err) logWarn(corekit::Sprintf("处理命令异常:(%d)%s", res.code, res.err.Error()));
  if (res.count < 1) return;
  {
    std::lock_guard lock(mu_);
    request_succ_n++;
    lastRequestURL = t;
  }
  logInfo(corekit::Sprintf("加载成功插件:%d", res.count));
}

HttpResult PlgCmdHttpClt::OnHttpStatus(PlgHttpRec& rec) {
  const int64_t type = rec.QryAsInt("type", 0);
  if (type == 99) {
    ReplyStatusObject(rec, statusObject(), false);
  } else if (type == 1) {
    ReplyEmptyList(rec);
  } else if (type == 2) {
    std::string text;
    {
      std::lock_guard lock(mu_);
      text = last_resp;
    }
    rec.ResponseBuf(MaskedJSONText(text));
  } else {
    ReplyIndexPage(rec, {{"status?type=99", "status"}, {"status?type=2", "last-get"}});
  }
  return {};
}

}  // namespace plgnet
