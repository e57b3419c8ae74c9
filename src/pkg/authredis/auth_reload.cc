#include "corekit/clock.h"
#include "corekit/getfrom/getfrom.h"
#include "corekit/time_text.h"
#include "hux/goutils/utils/duration_text.h"
#include "hux/goutils/utils/encoders.h"
#include "pkg/authredis/auth_plg.h"

namespace authredis {

void VrsAuthRedisPlg::ReloadData(int64_t all) {
  const corekit::Time start = corekit::Now();
  setReloadMsg(corekit::Sprintf("[%s]开始进行重载", corekit::NowString()));
  const Settings conf = settings();
  int64_t stored = 0;
  if (conf.url.empty()) {
    setWarn(corekit::Sprintf("[%s]获取数据异常:URL为空", corekit::NowString()));
  } else if (!redisIns.Valid()) {
    setWarn(corekit::Sprintf("[%s]获取数据异常:redis尚未配置", corekit::NowString()));
  } else {
    redisIns.Exec([this](RedisView& v) { loadLastReloadTime(v); });
    const corekit::Time last = reloadState().lastreloadtime;
    const corekit::Time from = all == 0 && TimeSet(last) ? last : conf.reloadFirstTime;
    std::string url = conf.url;
    const std::string mark = "{{lastreloadtime}}";
    const std::string when = utils::EscapeExUrl(corekit::DateTimeString(from.Local()), 3);
    for (size_t at = url.find(mark); at != std::string::npos; at = url.find(mark, at + when.size())) {
      url.replace(at, mark.size(), when);
    }
    {
      std::lock_guard lock(stateMu);
      state_.lastReloadUrl = url;
    }
    auto [data, err] = getfrom::GetFromS(url);
    if (err) {
      setWarn(corekit::Sprintf("[%s]获取数据异常:%s, url:%s", corekit::NowString(), err.Error(), url));
      LogWarnMessage(2, "获取数据异常:%s, file:%s", err.Error(), url);
    } else if (data.empty()) {
      setWarn(corekit::Sprintf("[%s]获取数据异常:数据为空, url:%s", corekit::NowString(), url));
    } else {
      stored = ReloadDatalist(data, all);
    }
  }
  const std::string elapsed = utils::DurationStr(corekit::Now().Sub(start));
  const std::string lastUrl = reloadState().lastReloadUrl;
  const int64_t cached = accountlst.Count();
  if (stored > 0) {
    const corekit::Time mark = start.Add(-60 * corekit::Second);
    {
      std::lock_guard lock(stateMu);
      state_.lastreloadtime = mark;
    }
    const std::string master = conf.redisMasterKey;
    redisIns.Exec([&](RedisView& v) { v.op->HSet(master, "lastreloadtime", std::to_string(mark.Unix())); });
    LogInfoMessage(2, "帐号进行了重载, 成功加载:%d, 缓存账号:%d，耗时:%s, url:%s", stored, cached, elapsed, lastUrl);
    setReloadMsg(corekit::Sprintf("[%s]帐号进行了重载, 成功加载:%d, 有效账号:%d，耗时:%s, url:%s", corekit::NowString(),
                                  stored, cached, elapsed, lastUrl));
  } else {
    setReloadMsg(corekit::Sprintf("[%s]帐号数据未发生变化， 缓存账号:%d，耗时:%s, url:%s", corekit::NowString(), cached,
                                  elapsed, lastUrl));
  }
}

int64_t VrsAuthRedisPlg::ReloadDatalist(std::string_view bytes, int64_t) {
  auto [top, err] = wrapper::NewSVFromBuf(bytes);
  if (err || !top) {
    setWarn(corekit::Sprintf("[%s]数据解析异常:%s, 忽略加载", corekit::NowString(), err ? err.Error() : ""));
    return -1;
  }
  if (top.IsObject() && top.AsInt64("code", 0) == -1) {
    std::string msg = top.StringByName("msg", "");
    if (msg.empty()) msg = top.AsJSONBytesEx(false, false);
    setWarn(corekit::Sprintf("[%s]数据加载异常:%s, err:%s", corekit::NowString(), msg, "服务拒绝提供帐号列表"));
    return -1;
  }
  wrapper::SuperValue list = top;
  if (top.IsObject()) {
    list = top.ValueByName("list");
    if (!list) {
      setWarn(corekit::Sprintf("[%s]list为nil, 忽略加载", corekit::NowString()));
      return -1;
    }
  }
  if (!list.IsArray()) {
    setWarn(corekit::Sprintf("[%s]list非法的数组对象, 忽略加载", corekit::NowString()));
    return -1;
  }
  if (!redisIns.Valid()) {
    setWarn(corekit::Sprintf("[%s]redisinner is nil", corekit::NowString()));
    return -1;
  }
  const std::string prefix = settings().redisKeyPrefix;
  const int64_t n = list.Length();
  int64_t stored = 0;
  for (int64_t i = 0; i < n; i++) {
    wrapper::SuperValue acc = list.ValueByIndex(i);
    const std::string user = acc ? acc.StringByName("fuser", "") : "";
    if (user.empty()) continue;
    setReloadMsg(corekit::Sprintf("[%s]更新redis缓存:%s, %d/%d", corekit::NowString(), user, stored, n));
    auto [_, werr] = redisIns.ExecWithI64Err(
        [&](RedisView& v) { return v.op->HSet(prefix + user, "info", acc.AsJSONBytesEx(false, false)); });
    if (werr) {
      setWarn(corekit::Sprintf("[%s][%s]更新redis缓存, 出现异常：%s", corekit::NowString(), user, werr.Error()));
      LogWarnMessage(2, "[%s]更新redis缓存, 出现异常：%s", user, werr.Error());
      break;
    }
    stored++;
  }
  return stored;
}

}  // namespace authredis
