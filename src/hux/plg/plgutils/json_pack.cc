#include "hux/plg/plgutils/json_pack.h"

#include "corekit/clock.h"
#include "corekit/format.h"
#include "hux/goutils/utils/duration_text.h"
#include "hux/goutils/utils/text_escape.h"
#include "hux/goutils/utils/time_helpers.h"
#include "hux/plg/plgbase/plug_create.h"
#include "hux/plg/plgbase/status_page.h"
#include "hux/plg/plgutils/patrol_work.h"

namespace plgutils {

corekit::Error JsonPackPlg::DispatchData(const std::string&, const std::any&, const std::any& data,
                                         const std::any&) {
  PushData(data);
  return {};
}

int64_t JsonPackPlg::Pub(const std::string&, int64_t, const corekit::Args& args) {
  if (!args.empty()) PushData(args[0]);
  return 0;
}

bool JsonPackPlg::push(std::string item) {
  // The test and the push are two steps: producers at the same moment may
  // pass the bound by their number.
  if (cachelst.Count() > cacheMaxSize.load()) {
    pushFailNum.fetch_add(1);
    return false;
  }
  cachelst.Push(std::move(item));
  return true;
}

void JsonPackPlg::PushData(const std::any& value) {
  if (IsRelease()) return;
  if (const auto* s = std::any_cast<std::string>(&value)) {
    push(*s);
  } else if (const auto* v = std::any_cast<wrapper::SuperValue>(&value); v && *v) {
    push(v->AsJSONBytesEx(false, false));
  }
}

void JsonPackPlg::setOutputMsg(std::string text) {
  std::lock_guard lock(mu_);
  outputmsg = std::move(text);
}

int64_t JsonPackPlg::PackRun() {
  const auto start = corekit::SteadyNow();
  setOutputMsg(corekit::Sprintf("[%s]进行处理", utils::NowString()));
  int64_t total = 0;
  for (;;) {
    std::string list;
    const int64_t n = cachelst.PopTaskArgMaxFunc(packMaxNum.load(), [&list](std::any v) {
      if (!list.empty()) list += ",\n";
      list += std::any_cast<std::string&>(v);
      return true;
    });
    if (n > 0) {
      total += n;
      OutputData(list, n);
    }
    if (n == 0 || cachelst.Count() == 0) break;
  }
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(corekit::SteadyNow() - start).count();
  setOutputMsg(corekit::Sprintf("[%s]处理完成, 耗时:%d(ms), 处理数量：%d", utils::NowString(), static_cast<int64_t>(ms),
                                total));
  return total;
}

void JsonPackPlg::OutputData(const std::string& list, int64_t count) {
  setOutputMsg(corekit::Sprintf("[%s]进行推送", utils::NowString()));
  std::shared_ptr<plgbase::InnerEx> out;
  {
    std::lock_guard lock(mu_);
    out = output_;
  }
  const std::string topic = out ? out->GetOutputTopic() : std::string();
  std::string text = corekit::Sprintf("{\"t\":%d, \"n\":%d, \"topic\":\"%s\",\"list\":[", corekit::NowUnix(), count,
                                      utils::EscapeJsonStrSimple(topic));
  text += list;
  text += "]}";
  {
    std::lock_guard lock(mu_);
    lastOutput = text;
  }
  if (out) out->DispatchData("", corekit::ObjectPtr(shared_from_this()), std::string(text), std::any());
}

std::any JsonPackPlg::DoStatusRequestRequest(const corekit::Args& args) {
  auto [q, err] = plgbase::NewSVArgs(false, args);
  const int64_t type = q ? q.AsInt64("type", 0) : 0;
  std::lock_guard lock(mu_);
  if (type == 1) return lastOutput;
  if (type == 98) return msglst;
  if (type == 99) {
    auto st = wrapper::NewSVObject();
    st.SetKeyInt("cacheSize", cachelst.Count());
    st.SetKeyInt("cacheMaxSize", cacheMaxSize.load());
    st.SetKeyInt("cachePushFail", pushFailNum.load());
    st.SetKeyString("interval", utils::HumanDuration(interval));
    st.SetKeyString("outputmsg", outputmsg);
    st.SetKeyString("output", output_ ? output_->StatusString() : std::string());
    st.SetKeyString("now", utils::NowString());
    return st;
  }
  return corekit::Bytes(plgbase::IndexPage(
      {{"status?type=99", "status"}, {"status?type=98&n=100&searchval=", "msglist"}, {"status?type=1", "lastoutput"}}));
}

corekit::Error JsonPackPlg::ReloadConf(const wrapper::SuperValue& conf) {
  if (!conf) return {};
  corekit::Duration every;
  {
    std::lock_guard lock(mu_);
    if (!configured) {
      configured = true;
      msglst->ConfigMaxSize(1024);
    }
    cacheMaxSize.store(conf.AsInt64("maxcache", 10240));
    const int64_t pack = conf.AsInt64("pack-max-num", 10);
    packMaxNum.store(pack <= 0 ? 10 : pack);
    const int64_t secs = conf.AsInt64("interval-secs", 5);
    interval = (secs < 0 ? 5 : secs) * corekit::Second;
    every = interval;
  }
  ReloadOutputConf(conf.ValueByName("output"));
  {
    std::lock_guard lock(mu_);
    output_ = OutputEx;
  }
  std::weak_ptr<JsonPackPlg> weak = std::static_pointer_cast<JsonPackPlg>(shared_from_this());
  AddPatrolWork(GetPlugID(), every, [weak] {
    if (auto self = weak.lock(); self && !self->IsRelease()) self->PackRun();
  });
  return {};
}

corekit::Error JsonPackPlg::Close() {
  DelPatrolWork(GetPlugID());
  return PlgBase::Close();
}

std::pair<std::any, corekit::Error> CreateJsonPackPlgFunc(const corekit::Args& args) {
  return plgbase::CreatePlugWithID<JsonPackPlg>(args);
}

}  // namespace plgutils
