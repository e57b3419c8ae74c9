#include "hux/plg/plgbase/plg_base.h"


namespace plgbase {

void PlgBase::AddCloseFunc(std::function<void()> fn) { closeEventlist.push_back(std::move(fn)); }

uint32_t PlgBase::CheckDNA() { return CheckDNAOf(PlugDNA); }

corekit::Error PlgBase::Close() {
  for (const auto& fn : closeEventlist) {
    if (fn) fn();
  }
  Release();
  return {};
}

void PlgBase::Release() {
  ReleaseFlag.store(1);
  if (auto out = std::exchange(StatusOutputEx, nullptr)) out->Release();
  if (auto in = std::exchange(InputEx, nullptr)) in->Release();
  if (auto out = std::exchange(OutputEx, nullptr)) out->Release();
}

corekit::ObjectPtr PlgBase::Owner() {
  corekit::ObjectPtr owner = RealPlg.lock();
  if (!owner) {
    // The record stands in for a plugin that did not name itself.
    owner = weak_from_this().lock();
    RealPlg = owner;
  }
  return owner;
}

corekit::Error PlgBase::ReloadInputConf(const wrapper::SuperValue& conf, const ChannelCallback& cb) {
  corekit::ObjectPtr owner = Owner();
  if (!InputEx) {
    InputEx = NewInnerEx();
    InputEx->ConfigOwnerPlug(owner);
  }
  if (conf && conf.Val()) {
    InputEx->ReloadConf(conf);
    InputEx->SubscribeFromConf(conf, cb);
  }
  return {};
}

corekit::Error PlgBase::ReloadInputConf0(const wrapper::SuperValue& conf) {
  corekit::ObjectPtr owner = Owner();
  if (!InputEx) {
    InputEx = NewInnerEx();
    InputEx->ConfigOwnerPlug(owner);
  }
  if (!conf || !conf.Val()) return {};
  return InputEx->ReloadConf(conf);
}

corekit::Error PlgBase::ReloadOutputConf(const wrapper::SuperValue& conf) {
  if (!OutputEx) OutputEx = NewInnerEx();
  return OutputEx->ReloadConf(conf);
}

corekit::Error PlgBase::ReloadStatusConf(const wrapper::SuperValue& conf) {
  if (!StatusEx) StatusEx = NewInnerEx();
  return StatusEx->ReloadConf(conf);
}

corekit::Error PlgBase::ReloadStatusOConf(const wrapper::SuperValue& conf, TaskFunc tick, TaskFunc start,
                                          TaskFunc stop) {
  if (!conf || !conf.Val()) return {};
  if (!StatusOutputEx) {
    StatusOutputEx = std::make_shared<InnerOutput>();
    StatusOutputEx->ConfigOwnerPlug(RealPlg.lock());
  }
  return StatusOutputEx->ReloadConf(conf, std::move(tick), std::move(start), std::move(stop));
}

void PlgBase::SetPlugID(const std::string& id) {
  PlugId = id;
  CheckDNA();
}

}  // namespace plgbase
