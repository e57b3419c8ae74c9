#include "hux/plg/plgnet/json_post_clt.h"

#include <chrono>

#include "corekit/clock.h"
#include "corekit/format.h"
#include "corekit/time_text.h"
#include "hux/goutils/utils/logger.h"
#include "hux/goutils/utils/placeholder_values.h"
#include "hux/goutils/utils/secret_text.h"
#include "hux/goutils/utils/time_helpers.h"
#include "hux/goutils/whttp/http_client.h"
#include "hux/plg/plgbase/plug_notify.h"
#include "hux/plg/plgbase/process_texts.h"
#include "hux/plg/plgnet/mask_texts.h"

namespace plgnet {
namespace {

httpserver::HeaderMap headerMapOf(const whttp::HeaderList& list) {
  httpserver::HeaderMap h;
  for (const auto& [k, v] : list) h.Add(k, v);
  return h;
}

}  // namespace

PlgCacheHttpClt::~PlgCacheHttpClt() { stopWorker(); }

void PlgCacheHttpClt::logWarn(const std::string& text) const { utils::AppLogger().WarnTypef(GetPlugID(), "%s", text); }

corekit::Error PlgCacheHttpClt::ReloadConf(const wrapper::SuperValue& conf) {
  // The source may outlive this plugin: its callback holds it weakly.
  std::weak_ptr<PlgCacheHttpClt> weak = std::static_pointer_cast<PlgCacheHttpClt>(shared_from_this());
  ReloadInputConf(conf.ValueByName("input-ex"), [weak](const std::any&, const std::string& topic, const std::any&,
                                                       const std::any& data, const std::any&, bool&) {
    if (auto self = weak.lock()) self->SendKVs(topic, {data});
    return true;
  });
  // The output handle exists before the worker reads it.
  if (!OutputEx) ReloadOutputConf(wrapper::SuperValue());
  std::shared_ptr<utils::QueueTask> queue;
  uint32_t zero = 0;
  const bool first = startflag.compare_exchange_strong(zero, 1);
  if (first) {
    postCache.ConfigMaxQueueSize(kCacheMax);
    queue = utils::NewQueueTaskFunc();
    queue->ConfigMaxQueueSize(1024).ConfigWorkNum(1, 1).ConfigIntervalCallBack(corekit::Second, [this] { pass(); });
    std::lock_guard lock(mu_);
    cacheQueue = queue;
    output = OutputEx;
  } else {
    std::lock_guard lock(mu_);
    queue = cacheQueue;
  }
  {
    std::lock_guard lock(mu_);
    if (conf.Exists("url")) {
      // The file-name placeholders are replaced at each pass, so a date in
      // the target moves on.
      url = utils::ReplacePlaceholder(conf.StringByName("url", ""), "$$", "$$");
    }
  }
  if (conf.Exists("maxcache")) queue->ConfigMaxQueueSize(conf.AsInt64("maxcache", 1024));
  if (conf.Exists("idle_sleep_interval_secs")) {
    const int64_t secs = conf.AsInt64("idle_sleep_interval_secs", 1);
    queue->ConfigIdleSleepTime(secs < 1 ? 100 * corekit::Millisecond : secs * corekit::Second);
  }
  if (first) queue->Start();
  ReloadOutputConf(conf.ValueByName("output"));
  return {};
}

corekit::Error PlgCacheHttpClt::SendKVs(const std::string& topic, const corekit::Args& values) {
  if (IsRelease()) return {};
  std::shared_ptr<utils::QueueTask> queue;
  {
    std::lock_guard lock(mu_);
    queue = cacheQueue;
  }
  if (!queue) return corekit::NewError("插件尚未进行初始化");
  wrapper::SuperValue record;
  if (values.size() == 1 && std::any_cast<wrapper::SuperValue>(&values[0])) {
    record = std::any_cast<wrapper::SuperValue>(values[0]).CloneCache(false);
  } else if (values.size() % 2 == 0) {
    record = wrapper::NewSVObject();
    record.SetKeyString("topic", topic);
    record.SetKeyValues(values);
  } else {
    return {};
  }
  if (queue->Push({std::any(record)})) pushfail.fetch_add(1);
  return {};
}

void PlgCacheHttpClt::pass() {
  std::shared_ptr<utils::QueueTask> queue;
  {
    std::lock_guard lock(mu_);
    queue = cacheQueue;
  }
  auto batch = wrapper::NewSVObject();
  auto list = batch.ForceArrayByPath("list");
  queue->PopTaskArgMaxFunc(kBatchMax, [&](corekit::Args args) {
    if (args.empty()) {
      logWarn("压入了空数据!!!");
    } else if (const auto* v = std::any_cast<wrapper::SuperValue>(&args[0])) {
      list.ArrayAppendValue(*v);
    } else {
      logWarn("非法的数据类型!!!");
    }
    return true;
  });
  if (list.Length() > 0) {
    postCache.Push(std::any(batch));
    cacheCount = postCache.Count();
  }
  postCacheAll();
}

void PlgCacheHttpClt::postCacheAll() {
  std::string target;
  {
    std::lock_guard lock(mu_);
    target = plgbase::ReplacePlaceholderForFileName(url);
  }
  while (!IsRelease()) {
    auto [ok, value] = postCache.Peek();
    if (!ok) break;
    auto batch = std::any_cast<wrapper::SuperValue>(value);
    batch.SetKeyInt("t", corekit::Now().Unix());
    if (!sendOne(batch, target)) break;
    postCache.Pop();
    cacheCount = postCache.Count();
  }
}

bool PlgCacheHttpClt::sendOne(const wrapper::SuperValue& batch, const std::string& target) {
  std::string body = batch.AsJSONBytesEx(false, true);
  std::shared_ptr<plgbase::InnerEx> out;
  {
    std::lock_guard lock(mu_);
    lastPostData = body;
    lastPostT = corekit::Now().Local();
    out = output;
  }
  if (out && out->IsValid()) {
    {
      std::lock_guard lock(mu_);
      lastPostUrl = out->StatusString();
    }
    if (out->ReleaseFlag() == 0) out->DispatchData("", std::any(corekit::ObjectPtr(out)), std::any(batch), {});
    return true;
  }
  {
    std::lock_guard lock(mu_);
    lastPostUrl = target;
  }
  return target.empty() || postOne(body, target);
}

bool PlgCacheHttpClt::postOne(const std::string& body, const std::string& target) {
  const auto start = std::chrono::steady_clock::now();
  auto [resp, err] = whttp::SharedHttpClient().Post(target, "application/json", body);
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::string info =
      corekit::Sprintf("[%s]consume:%.2f (s)", utils::DateTimeStringForShortShow(corekit::Now().Local()), secs);
  std::string respText, warning;
  bool delivered = true;
  if (err && resp.StatusCode == 0) {
    respText =
        corekit::Sprintf("[%s]提交数据出现了异常:%s", corekit::NowString(), utils::MaskSecretText(err.Error()));
    delivered = false;
  } else if (resp.StatusCode == 404 || resp.StatusCode == 503) {
    respText = corekit::Sprintf("[%s]响应异常[%d]:%s", corekit::NowString(), resp.StatusCode,
                                MaskedHeaderText(headerMapOf(resp.Header)));
    delivered = false;
  } else if (err) {
    respText = MaskedHeaderText(headerMapOf(resp.Header));
    warning = corekit::Sprintf("提交数据后,读取响应异常:%s", utils::MaskSecretText(err.Error()));
  } else {
    respText = resp.Body;
    auto [v, perr] = wrapper::NewSVFromBuf(resp.Body);
    if (!resp.Body.empty() && !perr && v && v.AsInt64("code", 0) == -1) {
      warning = corekit::Sprintf("提交数据后,响应异常: %s", MaskedJSONText(body));
    }
  }
  {
    std::lock_guard lock(mu_);
    lastPostInfo = info;
    lastPostResp = respText;
  }
  if (!warning.empty()) logWarn(warning);
  return delivered;
}

void PlgCacheHttpClt::stopWorker() {
  std::shared_ptr<utils::QueueTask> queue;
  {
    std::lock_guard lock(mu_);
    queue = cacheQueue;
  }
  if (queue) queue->Stop();
}

std::pair<std::any, corekit::Error> PlgCacheHttpClt::OnObjectNotify(const std::any&, int64_t event,
                                                                    const std::any& data) {
  return plgbase::HandleObjectNotify(event, data, *this, [this] {
    ReleaseFlag.store(1);
    stopWorker();
    {
      std::lock_guard lock(mu_);
      output = nullptr;
    }
    Close();
  });
}

HttpResult PlgCacheHttpClt::OnHttpStatus(PlgHttpRec& rec) {
  std::string text;
  {
    std::lock_guard lock(mu_);
    text = corekit::Sprintf("output:%s\r\n", output ? output->StatusString() : std::string());
    text +=
        corekit::Sprintf("cache(raw in):%d, pushfail:%d\r\n", cacheQueue ? cacheQueue->Count() : 0, pushfail.load());
    text += corekit::Sprintf("cache(pacakge):%d, max:%d\r\n", cacheCount.load(), kCacheMax);
    text += lastPostInfo + "\r\n";
    text += corekit::Sprintf("time:%s, url:%s\r\n", utils::DateTimeString2(lastPostT),
                             utils::MaskSecretText(lastPostUrl));
    text += std::string(32, '=') + "\r\n";
    text += "post\r\n" + MaskedJSONText(lastPostData) + "\r\n\r\n\r\n";
    text += "response(响应如果出现异常, 则会中断, 而且会进行重试)\r\n" + MaskedJSONText(lastPostResp);
  }
  rec.ResponseBuf(text);
  return {};
}

}  // namespace plgnet
