// ConnectObjectRefStorage: one shared object per canonical connection key,
// counted by its users. The first CheckGetRef of a key creates the object;
// the release of its last user removes the entry and closes the object on a
// thread of its own, so releasing never waits for a slow Close.
//
// Thread-safe. The creation function runs under the storage's write lock
// (creations of one storage run one at a time) and must not call back into
// the same storage. A storage outlives the references it hands out.
#pragma once

#include <any>
#include <functional>
#include <memory>
#include <shared_mutex>
#include <string>
#include <unordered_map>

#include "corekit/args.h"
#include "corekit/object_inner_ref.h"

namespace corekit {

// Builds the object of a connection key; may return none.
using NewConnectObjectFunc = std::function<std::any(const std::string& connstr)>;

class ConnectObjectRefStorage {
 public:
  explicit ConnectObjectRefStorage(NewConnectObjectFunc newfunc) : newfunc(std::move(newfunc)) {}
  ConnectObjectRefStorage(const ConnectObjectRefStorage&) = delete;
  ConnectObjectRefStorage& operator=(const ConnectObjectRefStorage&) = delete;

  // The reference of the key with one more user; never null.
  ObjectInnerRefPtr CheckGetRef(const std::string& key);
  // "connstr:%s\nref:%d\n:status:%s\n\n" per key with a status-giving
  // object, "connstr:%s\nref:%d\n\n" otherwise, in key byte order.
  std::string GetStatus(const Args& args);
  // Objects kept by filter (all when null), sorted by less when given,
  // visited until visitor returns false. Only filter runs under the lock.
  void Range(const std::function<bool(const std::any& obj)>& filter,
             const std::function<bool(const std::any& a, const std::any& b)>& less,
             const std::function<bool(const std::any& obj)>& visitor);
  // Drops one user of a reference this storage made.
  void ReleaseRef(const ObjectInnerRefPtr& ref);

 private:
  friend class ObjectInnerRef;
  int64_t Release(ObjectInnerRef& ref);

  std::shared_mutex lk;
  std::unordered_map<std::string, ObjectInnerRefPtr> lst;  // guarded by lk
  const NewConnectObjectFunc newfunc;
};

std::shared_ptr<ConnectObjectRefStorage> NewConnectObjectRefStorage(NewConnectObjectFunc newfunc);

}  // namespace corekit
