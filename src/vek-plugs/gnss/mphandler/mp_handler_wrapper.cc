#include "vek-plugs/gnss/mphandler/mp_handler_wrapper.h"

#include <mutex>

#include "corekit/capabilities.h"
#include "corekit/factory/factory.h"
#include "corekit/format.h"
#include "corekit/time_text.h"

namespace mphandler {
namespace {

void closeHandler(const corekit::ObjectPtr& h) {
  if (auto* c = dynamic_cast<corekit::Closer*>(h.get())) c->Close();
}

}  // namespace

std::pair<corekit::ObjectPtr, corekit::Error> CheckGetMpMananger(const corekit::StrMap& conf) {
  const std::string type = conf.StringByName("type", "");
  if (type.empty()) return {nullptr, corekit::NewError("请指定类型")};
  const std::string name = "mp." + type;
  auto [obj, err] = factory::CreateInstance(name, {conf});
  if (err) return {nullptr, err};
  const auto* o = std::any_cast<corekit::ObjectPtr>(&obj);
  if (!o || !dynamic_cast<MpHandler*>(o->get())) {
    if (o) closeHandler(*o);
    return {nullptr, corekit::Errorf("%s注册对象不支持MpMananger接口", name)};
  }
  return {*o, {}};
}

MpHandlerWrapper::~MpHandlerWrapper() { Close(); }

corekit::ObjectPtr MpHandlerWrapper::swapLocked(corekit::ObjectPtr next) { return std::exchange(inner, std::move(next)); }

void MpHandlerWrapper::ReloadConf(const std::string& conf) {
  corekit::ObjectPtr old;
  {
    std::unique_lock lock(lk);
    if (conf == confstr) return;
    confstr = conf;
    corekit::ObjectPtr next;
    if (conf.empty()) {
      next = std::make_shared<NullMpHandler>();
    } else {
      corekit::StrMap m;
      m.URLFormDecode(conf);
      corekit::Error err;
      std::tie(next, err) = CheckGetMpMananger(m);
      if (err) errmsg = "[" + corekit::NowString() + "]" + err.Error();
    }
    old = swapLocked(std::move(next));
  }
  if (old) closeHandler(old);
}

std::shared_ptr<MpHandler> MpHandlerWrapper::Inner() const {
  std::shared_lock lock(lk);
  if (!inner) return nullptr;
  // Shares the object's ownership.
  return std::shared_ptr<MpHandler>(inner, dynamic_cast<MpHandler*>(inner.get()));
}

std::string MpHandlerWrapper::StatusText() const {
  std::shared_lock lock(lk);
  return errmsg;
}

void MpHandlerWrapper::Close() {
  corekit::ObjectPtr old;
  {
    std::unique_lock lock(lk);
    old = swapLocked(nullptr);
  }
  if (old) closeHandler(old);
}

}  // namespace mphandler
