#include "hux/plg/plgbase/inner_output.h"

#include "corekit/format.h"
#include "hux/plg/plgbase/deliver.h"
#include "hux/plg/plgbase/interfaces.h"
#include "hux/plg/plgbase/registry.h"
#include "hux/plg/plgbase/report_templ.h"

namespace plgbase {

corekit::Error InnerOutput::ReloadConf(const wrapper::SuperValue& conf, TaskFunc tick, TaskFunc start,
                                       TaskFunc stop) {
  if (!conf || !conf.Val()) return {};
  conf.CheckStrFunc("id", [&](const std::string& id) {
    corekit::ObjectPtr found = FindPlug(id);
    std::lock_guard lock(mu_);
    plugID_ = id;
    plug_ = std::move(found);
  });
  {
    std::lock_guard lock(mu_);
    conf.CheckStrFunc("topic", [&](const std::string& v) { topic_ = v; });
    conf.CheckStrFunc("tag", [&](const std::string& v) { outTag_ = v; });
    conf.CheckExistsStrFunc("templ", [&](const std::string& v) { templ_ = v; });
  }
  if (conf.Exists("interval")) {
    task_.Config(conf.AsInt64("interval", 0), corekit::Sprintf("obj_%d", CheckDNA()),
                 [w = weak_from_this()] {
                   auto self = w.lock();
                   return !self || self->ReleaseFlag() == 1;
                 },
                 std::move(tick), std::move(start), std::move(stop));
  }
  return {};
}

void InnerOutput::Release() {
  releaseFlag_.store(1);
  corekit::ObjectPtr old;
  std::lock_guard lock(mu_);
  old = std::move(plug_);
}

void InnerOutput::SetPlug(corekit::ObjectPtr target) {
  std::lock_guard lock(mu_);
  plug_ = std::move(target);
}

void InnerOutput::ConfigOwnerPlug(const corekit::ObjectPtr& owner) {
  std::lock_guard lock(mu_);
  owner_ = owner;
}

std::string InnerOutput::OutputTopic() const {
  std::lock_guard lock(mu_);
  return topic_;
}

std::string InnerOutput::GetPlugID() const {
  std::lock_guard lock(mu_);
  return plugID_;
}

uint32_t InnerOutput::CheckDNA() { return CheckDNAOf(objdna_); }

std::string InnerOutput::GetTempl() const {
  std::string templ;
  corekit::ObjectPtr owner;
  {
    std::lock_guard lock(mu_);
    templ = templ_;
    owner = owner_.lock();
  }
  return PrepareTempl(templ, owner);
}

wrapper::SuperValue InnerOutput::createReportJSON() const { return ParseReport(GetTempl(), false); }

corekit::ObjectPtr InnerOutput::Target() {
  std::string id;
  {
    std::lock_guard lock(mu_);
    if (plug_) return plug_;
    id = plugID_;
  }
  if (id.empty()) return nullptr;
  corekit::ObjectPtr found = FindPlug(id);
  std::lock_guard lock(mu_);
  if (found && plugID_ == id && !plug_) plug_ = found;
  return found;
}

std::any InnerOutput::Self() {
  auto self = weak_from_this().lock();
  return self ? std::any(corekit::ObjectPtr(self)) : std::any();
}

void InnerOutput::Send(bool withDispatch, const std::string& topic, const std::any& sender, const std::any& data,
                       const std::any& tag) {
  if (ReleaseFlag() == 1) return;
  corekit::ObjectPtr target = Target();
  if (!target) return;
  if (withDispatch) {
    Deliver(target, {Way::kDispatch, Way::kCentre, Way::kKVs}, topic, sender, data, tag);
  } else {
    Deliver(target, {Way::kCentre, Way::kKVs}, topic, sender, data, tag);
  }
}

void InnerOutput::OutputBuffer(const corekit::Bytes& buf) { Send(true, OutputTopic(), Self(), buf, {}); }

void InnerOutput::SendStatus(const std::string& text) { Send(true, OutputTopic(), Self(), text, {}); }

void InnerOutput::OutputData(const std::string& topic, const std::any& data, const std::any& sender,
                             const std::any& tag) {
  std::any tag2 = tag;
  if (!tag2.has_value()) {
    std::lock_guard lock(mu_);
    tag2 = outTag_;
  }
  Send(true, topic.empty() ? OutputTopic() : topic, sender, data, tag2);
}

void InnerOutput::OutputBufferTag(const corekit::Bytes& buf, const std::any& tag) {
  Send(false, OutputTopic(), Self(), buf, tag);
}

void InnerOutput::OutputBufferEx(const corekit::Bytes& buf, const std::any& sender, const std::any& tag) {
  Send(false, OutputTopic(), sender, buf, tag);
}

void InnerOutput::SendJsonFunc(const std::string& topic, const FillFunc& fill) {
  if (ReleaseFlag() == 1) return;
  corekit::ObjectPtr target = Target();
  DeliverPath path = PickWay(target, {Way::kDispatch, Way::kCentre, Way::kKVs});
  if (path.way == Way::kNone) return;
  wrapper::SuperValue v = createReportJSON();
  if (fill && !fill(v)) return;
  SendVia(path, target, topic, Self(), v, {});
}

void InnerOutput::SendStatusFunc(const FillAlwaysFunc& fill) {
  SendJsonFunc(OutputTopic(), [&fill](const wrapper::SuperValue& v) {
    if (fill) fill(v);
    return true;
  });
}

void InnerOutput::SendStatusFuncEx(const FillFunc& fill) { SendJsonFunc(OutputTopic(), fill); }

}  // namespace plgbase
