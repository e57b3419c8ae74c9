#include "corekit/clock.h"
#include "corekit/text_convert.h"
#include "corekit/time_text.h"
#include "hux/MyProj/PrjHttpClt/http_clt.h"
#include "hux/goutils/utils/default_workers.h"
#include "hux/goutils/utils/time_wheel_default.h"
#include "pkg/authredis/auth_plg.h"
#include "pkg/authredis/notice_expiry.h"

namespace authredis {
namespace {

std::string ItemText(const corekit::StrMap& item) { return item.SortRangeEncode("=", "; ", nullptr); }

}  // namespace

void VrsAuthRedisPlg::queueNotice(corekit::StrMap item) {
  upQue->Push(std::move(item));
  postQueueRun();
}

void VrsAuthRedisPlg::postQueueRun() {
  std::weak_ptr<PlgBase> weak = weak_from_this();
  utils::DefaultWorkers()->PostTaskFunc(PlugId, [weak] {
    if (auto self = std::dynamic_pointer_cast<VrsAuthRedisPlg>(weak.lock())) self->ProcessUpQue();
  });
}

void VrsAuthRedisPlg::ProcessUpQue() {
  for (auto [ok, v] = upQue->Pop(); ok; std::tie(ok, v) = upQue->Pop()) {
    const auto* item = std::any_cast<corekit::StrMap>(&v);
    if (!item) continue;
    const std::string type = item->StringByName("type", "");
    corekit::Error err;
    if (type == "active") {
      err = processActive(*item);
    } else if (type == "bind") {
      err = processBind(*item);
    } else {
      continue;
    }
    if (!err) continue;
    // The retry starts a queue run of its own: nothing else may come.
    std::weak_ptr<PlgBase> weak = weak_from_this();
    utils::AfterExecute(PlugId + "/notice", noticeRetryDelay.load(), [weak, again = *item] {
      auto self = std::dynamic_pointer_cast<VrsAuthRedisPlg>(weak.lock());
      if (!self || self->IsRelease()) return;
      self->queueNotice(again);
    });
  }
}

corekit::Error VrsAuthRedisPlg::processActive(const corekit::StrMap& item) {
  const Settings conf = settings();
  const std::string user = item.StringByName("user", "");
  if (conf.activeUrl.empty()) {
    LogWarnMessage(2, "[%s]没有设定激活接口url, 忽略激活", user);
    return {};
  }
  const int64_t t0s = item.IntByName("t0", 0);
  const corekit::Time t0 = t0s != 0 ? corekit::Time::FromUnix(t0s) : corekit::Now();
  int64_t minutes = corekit::StrToInt64Def(item.StringByName("dura", ""), -1);
  if (minutes < 0 || item.StringByName("dura", "").empty()) minutes = 1440;
  const corekit::Time exp = ActiveExpiry(t0, minutes * corekit::Minute, conf.activeExpflag);
  auto body = wrapper::NewSVObject();
  body.SetKeyInt("state", 1);
  body.SetKeyString("now", corekit::NowString());
  body.SetKeyString("starttime", corekit::DateTimeString(t0.Local()));
  body.SetKeyString("exptime", corekit::DateTimeString(exp));
  body.SetKeyString("user", user);
  const std::string text = body.AsJSONBytesEx(false, false);
  auto [resp, err] = PrjHttpClt::PostJsonEx(conf.activeUrl, text);
  if (err) {
    LogWarnMessage(2, "[%s]激活失败, url:%s, data:%s, err:%s", user, conf.activeUrl, text, err.Error());
    return err;
  }
  LogInfoMessage(2, "[%s]激活成功, data:%s, resp:%s, req:%s", user, text, resp ? resp.AsJSONBytesEx(false, false) : "",
                 ItemText(item));
  return {};
}

corekit::Error VrsAuthRedisPlg::processBind(const corekit::StrMap& item) {
  const Settings conf = settings();
  const std::string user = item.StringByName("user", "");
  if (conf.bindUrl.empty()) {
    LogWarnMessage(2, "[%s]没有设定绑定接口url, 忽略激活", user);
    return {};
  }
  auto body = wrapper::NewSVObject();
  body.SetKeyString("now", corekit::NowString());
  body.SetKeyString("deviceid", item.StringByName("deviceid", ""));
  body.SetKeyString("devicetype", item.StringByName("devicetype", ""));
  body.SetKeyString("user", user);
  const std::string text = body.AsJSONBytesEx(false, false);
  auto [resp, err] = PrjHttpClt::PostJsonEx(conf.bindUrl, text);
  if (err) {
    LogWarnMessage(2, "[%s]绑定失败, url:%s, data:%s, err:%s", user, conf.bindUrl, text, err.Error());
    return err;
  }
  LogInfoMessage(2, "[%s]绑定成功, data:%s, resp:%s", user, text, resp ? resp.AsJSONBytesEx(false, false) : "");
  return {};
}

}  // namespace authredis
