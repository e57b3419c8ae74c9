// ObjPojo: the holder of one object created by type name through the
// factory. The same type name again reconfigures the object in place;
// another name releases it and creates the new one; "NONE" or "" means no
// object. The plugin registry is a group of such holders.
//
// A holder has no lock: its owner calls it from one thread at a time. The
// groups are concurrent maps, safe from any thread. Holders live in
// std::shared_ptr (they pass themselves as the sender of notices).
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "corekit/error.h"
#include "corekit/object.h"
#include "hux/goutils/utils/sync_map_group.h"

namespace utils {

class ObjPojo : public corekit::Object, public std::enable_shared_from_this<ObjPojo> {
 public:
  // Receives the object being released or just created.
  using ObjFunc = std::function<void(const std::any& obj)>;

  explicit ObjPojo(std::string id) : id(std::move(id)) {}

  const std::string& GetId() const { return id; }
  // The type name last asked for.
  const std::string& GetObjType() const { return objtype; }
  // The held object; none without one.
  const std::any& GetObject() const { return obj; }

  // Makes sure an object of the type is held, without configuring it. An
  // object of another type goes to onRelease (its only way out).
  corekit::Error CheckInnerObject(const std::string& type, const ObjFunc& onRelease = nullptr,
                                  const ObjFunc& onCreate = nullptr);
  // Reconfigures the object of the same type in place (SetConfig, else the
  // configure notice), or releases it and creates and configures one of
  // the new type. A new object whose configuration fails is released
  // (release notice, else Close) and not kept.
  corekit::Error ReloadConfEx(const std::string& type, const std::any& conf, const ObjFunc& onRelease = nullptr,
                              const ObjFunc& onCreate = nullptr);
  corekit::Error ReloadConf(const std::string& type, const std::any& conf) { return ReloadConfEx(type, conf); }
  // Sends the release notice; an object that takes it goes to onRelease,
  // one that does not is closed. The type name stays.
  corekit::Error ReleaseObj(const ObjFunc& onRelease = nullptr);

  int64_t Tag = 0;  // the owner's; nothing here touches it

 private:
  bool HoldsObject() const;
  // Creates an object of the type; stores none and returns the factory's
  // error when that fails.
  std::pair<std::any, corekit::Error> Create(const std::string& type) const;
  // The release notice, else Close; whether the object took the notice.
  bool Release(const std::any& o);
  std::any Sender();

  const std::string id;
  std::string objtype;
  std::any obj;
};

using ObjPojoPtr = std::shared_ptr<ObjPojo>;

// The process-wide group of holders under the key, made empty when absent.
GSyncMapGroupPtr CheckGetObjGroup(std::any key);
// The holder stored under the id; a new empty one is stored when absent
// (concurrent callers all get the one stored first).
ObjPojoPtr CheckGetObjPojoByGroup(const GSyncMapGroupPtr& group, const std::string& id);
// The holder stored under the id, or null.
ObjPojoPtr FindObjPojoByGroup(const GSyncMapGroupPtr& group, const std::string& id);

}  // namespace utils
