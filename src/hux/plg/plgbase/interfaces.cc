#include "hux/plg/plgbase/interfaces.h"

#include <cstdio>

#include "corekit/format.h"
#include "hux/goutils/utils/convert_helpers.h"

namespace plgbase {

uint32_t CheckDNAOf(std::atomic<uint32_t>& dna) {
  uint32_t n = dna.load();
  if (n != 0) return n;
  const uint32_t fresh = utils::NewObjectDNA();
  return dna.compare_exchange_strong(n, fresh) ? fresh : n;
}

std::string AddressText(const void* p) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%p", p);
  return buf;
}

std::string PlugText(const corekit::ObjectPtr& obj) {
  if (const auto* p = dynamic_cast<const IPlugin_GetPlugID*>(obj.get())) return p->GetPlugID();
  return corekit::FormatValue(obj ? std::any(obj) : std::any());
}

namespace {

std::pair<IPlgMap*, corekit::Error> PlgMapOf(bool released, const corekit::ObjectPtr& target,
                                             const std::string& id) {
  if (released) return {nullptr, corekit::NewError("插件已经释放!")};
  if (!target) return {nullptr, corekit::NewError("插件不存在")};
  auto* m = dynamic_cast<IPlgMap*>(target.get());
  if (!m) return {nullptr, corekit::Errorf("插件[%s]不支持IPlgMap接口", id)};
  return {m, {}};
}

}  // namespace

corekit::Error MapSetValue(bool released, const corekit::ObjectPtr& target, const std::string& id,
                           const std::string& key, const std::any& value) {
  auto [m, err] = PlgMapOf(released, target, id);
  return m ? m->SetValue(key, value) : err;
}

std::pair<std::any, corekit::Error> MapGetValue(bool released, const corekit::ObjectPtr& target,
                                                const std::string& id, const std::string& key) {
  auto [m, err] = PlgMapOf(released, target, id);
  if (!m) return {{}, err};
  return m->GetValue(key);
}

std::pair<bool, corekit::Error> MapRemoveValue(bool released, const corekit::ObjectPtr& target,
                                               const std::string& id, const std::string& key) {
  auto [m, err] = PlgMapOf(released, target, id);
  if (!m) return {false, err};
  return m->RemoveValue(key);
}

corekit::Error TryDispatchData(const corekit::ObjectPtr& target, const std::string& topic, const std::any& sender,
                               const std::any& data, const std::any& tag) {
  if (auto* d = dynamic_cast<IDispatchData*>(target.get())) return d->DispatchData(topic, sender, data, tag);
  if (auto* s = dynamic_cast<ISendKVs*>(target.get())) return s->SendKVs(topic, corekit::Args{data});
  return corekit::Errorf("%v不支持分发接口", PlugText(target));
}

}  // namespace plgbase
