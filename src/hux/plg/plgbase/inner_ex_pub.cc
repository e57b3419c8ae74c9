// InnerEx: publishing through the target, dispatching and output, requests
// and values.
#include "corekit/chantask/chan_task.h"
#include "corekit/format.h"
#include "hux/MyProj/wrapper/plugin_interfaces.h"
#include "hux/plg/plgbase/deliver.h"
#include "hux/plg/plgbase/inner_ex.h"
#include "hux/plg/plgbase/interfaces.h"
#include "hux/plg/plgbase/plg_log.h"

namespace plgbase {
namespace {

std::string Unsupported(const std::string& id) {
  return corekit::Sprintf("插件[%s]不支持IDispatchData/ISendKVs/IGetSubscriber/SubscribeCenter", id);
}

// The platform's end-of-file error, one value.
const corekit::Error& ErrEOF() {
  static const corekit::Error& err = corekit::NewProcessError("EOF");
  return err;
}

// A failure of DispatchData goes to the data's own callback.
void CallBack(const std::any& data, const std::any& sender, const corekit::Error& err) {
  utils::TryCallBack(corekit::ObjectOf(data), sender, err);
}

}  // namespace

void InnerEx::WarnUnsupported(const std::string& id) { LogTypeText(kLogWarn, TypeStr(), Unsupported(id)); }

bool InnerEx::OpenPath(std::initializer_list<Way> order, corekit::ObjectPtr& target, DeliverPath& path) {
  if (ReleaseFlag() == 1) return false;
  target = checkGetPlug();
  if (!target) return false;
  path = PickWay(target, order);
  if (path.way != Way::kNone) return true;
  WarnUnsupported(GetInnerPlugId());
  return false;
}

int64_t InnerEx::PublishDirect(const std::string& topic, const corekit::Args& values) {
  corekit::ObjectPtr t = checkGetPlug();
  auto* p = dynamic_cast<subpub::IPub*>(t.get());
  return p ? p->Pub(topic, 0, values) : -1;
}

int64_t InnerEx::Publish(const std::string& topic, const corekit::Args& values) {
  std::shared_ptr<chantask::ChanTask> ch;
  {
    std::lock_guard lock(mu);
    if (queued) {
      if (!pubqueTask) return 0;
      ch = pubqueTask;
    }
  }
  if (!ch) return PublishDirect(topic, values);
  // A full queue drops the task after its 1 s wait; the publication still
  // counts as handed over.
  ch->PushTask([w = weak_from_this(), topic, values](const corekit::Args&) {
    auto self = w.lock();
    if (self && self->ReleaseFlag() == 0) self->PublishDirect(topic, values);
  });
  return 1;
}

int64_t InnerEx::Pub(const std::string& topic, int64_t max, const corekit::Args& values) {
  if (ReleaseFlag() == 1) return -1;
  corekit::ObjectPtr t = checkGetPlug();
  auto* p = dynamic_cast<subpub::IPub*>(t.get());
  return p ? p->Pub(PrefixedOrTask(topic), max, values) : -1;
}

int64_t InnerEx::PubEx(const std::string& topic, int64_t max, const corekit::Args& values) {
  if (ReleaseFlag() == 1) return 0;
  corekit::ObjectPtr t = checkGetPlug();
  if (!t) return 0;
  const std::string task = GetOutputTopic();
  const std::string full = Prefixed(task.empty() ? topic : task);
  if (auto* p = dynamic_cast<subpub::IPub*>(t.get())) return p->Pub(full, max, values);
  auto* d = dynamic_cast<IDispatchData*>(t.get());
  if (!d || values.empty()) return 0;
  return d->DispatchData(full, Self(), values[0], {}) ? -1 : 1;
}

corekit::Error InnerEx::PubJSON(const std::string& topic, const FillAlwaysFunc& fill) {
  if (ReleaseFlag() == 1) return ErrEOF();
  wrapper::SuperValue v = CreateReportJSONCache(true);
  if (fill) fill(v);
  Publish(topic, corekit::MakeArgs(v.AsJSONBytesEx(false, false)));
  v.Clear();
  return {};
}

void InnerEx::DispatchData(const std::string& topic, const std::any& sender, const std::any& data,
                           const std::any& tag) {
  if (ReleaseFlag() == 1) {
    CallBack(data, sender, corekit::NewError("插件已经释放!"));
    return;
  }
  corekit::ObjectPtr t = checkGetPlug();
  const std::string id = GetInnerPlugId();
  if (!t) {
    CallBack(data, sender, corekit::Errorf("找不到对应的插件(%s)", id));
    return;
  }
  if (!Deliver(t, {Way::kDispatch, Way::kKVs, Way::kCentre}, PrefixedOrTask(topic), sender, data, tag).offered) {
    CallBack(data, sender, corekit::NewError(Unsupported(id)));
    WarnUnsupported(id);
  }
}

void InnerEx::SendJSON(const std::string& topic, const wrapper::SuperValue& v) {
  if (ReleaseFlag() == 1) return;
  DispatchData(topic, Self(), v, {});
}

void InnerEx::SendTopicBuffer(const std::string& topic, const corekit::Bytes& buf) {
  corekit::ObjectPtr t;
  DeliverPath path;
  if (!OpenPath({Way::kDispatch, Way::kKVs, Way::kCentre}, t, path)) return;
  // The centre gets no sender here.
  SendVia(path, t, PrefixedOrTask(topic), path.way == Way::kCentre ? std::any() : Self(), buf, {});
}

void InnerEx::OutputBufferTag(const corekit::Bytes& buf, const std::any& tag) {
  if (ReleaseFlag() == 1) return;
  corekit::ObjectPtr t = checkGetPlug();
  if (t) Deliver(t, {Way::kDispatch, Way::kCentre, Way::kKVs}, GetOutputTopic(), Self(), buf, tag);
}

void InnerEx::OutputBufferEx(const corekit::Bytes& buf, const std::any& sender, const std::any& tag) {
  corekit::ObjectPtr t;
  DeliverPath path;
  if (OpenPath({Way::kDispatch, Way::kCentre, Way::kKVs}, t, path)) SendVia(path, t, GetOutputTopic(), sender, buf, tag);
}

void InnerEx::SendTopic(const std::string& topic, const FillAlwaysFunc& fill) {
  corekit::ObjectPtr t;
  DeliverPath path;
  if (!OpenPath({Way::kDispatch, Way::kKVs, Way::kCentre}, t, path)) return;
  wrapper::SuperValue v = CreateReportJSON();
  if (fill) fill(v);
  std::string fields;
  {
    std::lock_guard lock(mu);
    fields = jsonfields;
  }
  if (!fields.empty()) {
    wrapper::SuperValue selected = wrapper::NewSVObject();
    selected.CopyFromByFields(v, fields);
    v = selected;
  }
  if (corekit::Error err = SendVia(path, t, topic, Self(), v, {})) {
    LogTypef(kLogWarn, TypeStr(), "[%s]分发数据出现异常:%s", TypeStr(), err.Error());
  }
}

void InnerEx::SendTaskTopic(const FillAlwaysFunc& fill) { SendTopic(GetOutputTopic(), fill); }

void InnerEx::SendTopicEx(const std::string& topic, const FillAlwaysFunc& fill) { SendTopic(Prefixed(topic), fill); }

void InnerEx::RequestSV(const wrapper::SuperValue& req, const wrapper::SuperValue& resp) {
  const bool released = ReleaseFlag() == 1;
  corekit::ObjectPtr t = released ? nullptr : checkGetPlug();
  if (auto* r = dynamic_cast<wrapper::ISVRequest*>(t.get())) {
    r->RequestSV(req, resp);
    return;
  }
  if (!resp || !resp.Val()) return;
  const std::string id = GetInnerPlugId();
  std::string msg = released ? std::string("ReleaseFlag==1, 无法进行调用RequestSV")
                    : t      ? corekit::Sprintf("%s 不支持ISVRequest, 无法进行调用RequestSV", id)
                             : corekit::Sprintf("%s is nil, 无法进行调用RequestSV", id);
  wrapper::SuperValue out = resp;
  out.SetKeyValues("code", -1, "msg", msg);
}

corekit::Error InnerEx::SetValue(const std::string& key, const std::any& value) {
  const bool released = ReleaseFlag() == 1;
  return MapSetValue(released, released ? nullptr : checkGetPlug(), GetInnerPlugId(), key, value);
}

std::pair<std::any, corekit::Error> InnerEx::GetValue(const std::string& key) {
  const bool released = ReleaseFlag() == 1;
  return MapGetValue(released, released ? nullptr : checkGetPlug(), GetInnerPlugId(), key);
}

std::pair<bool, corekit::Error> InnerEx::RemoveValue(const std::string& key) {
  const bool released = ReleaseFlag() == 1;
  return MapRemoveValue(released, released ? nullptr : checkGetPlug(), GetInnerPlugId(), key);
}

}  // namespace plgbase
