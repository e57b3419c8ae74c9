#include "hux/goutils/utils/obj_pojo.h"

#include "corekit/factory/factory.h"
#include "hux/goutils/utils/capabilities.h"

namespace utils {
namespace {

bool NoObjectType(const std::string& type) { return type.empty() || type == "NONE"; }

}  // namespace

bool ObjPojo::HoldsObject() const {
  const auto* p = std::any_cast<corekit::ObjectPtr>(&obj);
  return p ? *p != nullptr : obj.has_value();
}

std::any ObjPojo::Sender() {
  std::shared_ptr<ObjPojo> self = weak_from_this().lock();
  return self ? std::any(corekit::ObjectPtr(self)) : std::any();
}

std::pair<std::any, corekit::Error> ObjPojo::Create(const std::string& type) const {
  return factory::CreateInstance(type, corekit::MakeArgs(id));
}

bool ObjPojo::Release(const std::any& o) {
  if (TryObjectNotify(ObjectOf(o), Sender(), kNotifyRelease, std::any()).offered) return true;
  TryClose(ObjectOf(o));
  return false;
}

corekit::Error ObjPojo::CheckInnerObject(const std::string& type, const ObjFunc& onRelease,
                                         const ObjFunc& onCreate) {
  if (HoldsObject()) {
    if (objtype == type) return {};
    if (onRelease) onRelease(obj);
    obj.reset();
  }
  objtype = type;
  if (NoObjectType(type)) return {};
  auto [made, err] = Create(type);
  if (err) return err;
  obj = std::move(made);
  if (onCreate) onCreate(obj);
  return {};
}

corekit::Error ObjPojo::ReloadConfEx(const std::string& type, const std::any& conf, const ObjFunc& onRelease,
                                     const ObjFunc& onCreate) {
  if (HoldsObject() && objtype == type) {
    auto [offered, err] = TrySetConfig(ObjectOf(obj), conf);
    if (err || offered) return err;
    return TryObjectNotify(ObjectOf(obj), Sender(), kNotifyConfigure, conf).err;
  }
  objtype = type;
  ReleaseObj(onRelease);
  if (NoObjectType(type)) return {};
  auto [made, err] = Create(type);
  if (err) return err;
  auto [offered, cerr] = TrySetConfig(ObjectOf(made), conf);
  if (!offered) cerr = TryObjectNotify(ObjectOf(made), Sender(), kNotifyConfigure, conf).err;
  if (cerr && !ErrIsUnChangedErr(cerr)) {
    // Not kept, so released here: it may already hold threads or sockets.
    Release(made);
    return cerr;
  }
  obj = std::move(made);
  if (onCreate) onCreate(obj);
  return {};
}

corekit::Error ObjPojo::ReleaseObj(const ObjFunc& onRelease) {
  if (!HoldsObject()) return {};
  if (Release(obj) && onRelease) onRelease(obj);
  obj.reset();
  return {};
}

GSyncMapGroupPtr CheckGetObjGroup(std::any key) {
  // Never destroyed: plugins are looked up while the process shuts down.
  static auto* groups = new GSyncMap;
  return groups->CheckGetGroup(std::move(key));
}

ObjPojoPtr CheckGetObjPojoByGroup(const GSyncMapGroupPtr& group, const std::string& id) {
  auto [v, loaded] = group->LoadOrStoreFunc2(
      id, [&] { return std::any(corekit::ObjectPtr(std::make_shared<ObjPojo>(id))); }, nullptr);
  return std::dynamic_pointer_cast<ObjPojo>(std::any_cast<corekit::ObjectPtr>(v));
}

ObjPojoPtr FindObjPojoByGroup(const GSyncMapGroupPtr& group, const std::string& id) {
  auto [v, found] = group->Load(id);
  const auto* p = found ? std::any_cast<corekit::ObjectPtr>(&v) : nullptr;
  return p ? std::dynamic_pointer_cast<ObjPojo>(*p) : nullptr;
}

}  // namespace utils
