// InnerPlug: the light handle by which one plugin reaches another by its
// plugin id. The target is looked up in the registry when first needed and
// cached; calls are forwarded through the interfaces the target offers,
// probed at every call. Failures come back as error values with fixed
// texts, or as false, nothing or a default; nothing is logged.
//
// Thread-safe: the id and the cache are read and replaced under a short
// lock that is never held while the target runs, and the cached target is
// a shared reference, so a plugin the registry closes meanwhile stays a
// valid (released) object for the call in flight.
#pragma once

#include <any>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "corekit/args.h"
#include "corekit/duration.h"
#include "corekit/error.h"
#include "corekit/object.h"
#include "hux/MyProj/wrapper/super_value.h"
#include "hux/plg/plgbase/channel_probe.h"

namespace plgbase {

class InnerPlug {
 public:
  InnerPlug() = default;
  explicit InnerPlug(const corekit::ObjectPtr& owner) : ownerPlug(owner) {}
  InnerPlug(const InnerPlug&) = delete;
  InnerPlug& operator=(const InnerPlug&) = delete;

  void ConfigOwnerPlug(const corekit::ObjectPtr& owner);
  // The same id changes nothing; another is looked up at once (an empty id
  // empties the cache).
  void ConfigInnerPlugId(const std::string& id);
  // Sets the cache; the id stays.
  void ConfigInnerPlug(corekit::ObjectPtr target);
  // No value clears the id; a non-object sets the id to its text; an object
  // to its non-empty "id". Always false.
  bool ReloadConf(const wrapper::SuperValue& conf);
  // Release flag 1, cache emptied, id kept.
  void Release();

  // The target, resolving it when needed: a cached target that reports
  // release through IPlugUtils is dropped and the id looked up again.
  corekit::ObjectPtr CheckGetPlug();
  corekit::ObjectPtr GetPlg() const;
  std::string GetInnerPlugID() const;
  bool IsValid();
  // "[%s]%v" from the cached target only, else "[%s]NULL".
  std::string StatusString() const;
  std::string String() const { return StatusString(); }
  int32_t ReleaseFlag() const { return releaseFlag.load(); }

  corekit::Error DispatchData(const std::string& topic, const std::any& sender, const std::any& data,
                              const std::any& tag);
  std::pair<std::string, corekit::Error> SubscribeEx(const std::string& topic, const std::any& subid,
                                                     const ChannelCallback& cb);
  void UnSubscribeEx(const std::string& topic, const std::any& subid);
  // The target's result, or an error value as the result.
  std::any DoRequest(const corekit::Args& args);
  std::pair<std::any, corekit::Error> CreateMutex(const std::string& name, corekit::Duration timeout);
  corekit::Error MutextLock(const std::any& mutex);
  std::pair<bool, corekit::Error> MutextUnLock(const std::any& mutex);
  bool GradeOne(const std::any& item, int64_t grade, const corekit::Args& args);
  bool ReleaseOne(const std::any& item, const corekit::Args& args);
  // The target itself when it lends nothing.
  std::any PickOne(const corekit::Args& args);
  std::pair<std::any, bool> LoadOrStore(const std::any& key, const std::any& value);
  std::any LoadOrStoreDefault(const std::any& key, const std::any& value, const std::any& def);
  std::pair<std::any, bool> RemoveAndGet(const std::any& key);
  corekit::Error SetMapValue(const std::string& key, const std::any& value);
  std::pair<std::any, corekit::Error> GetMapValue(const std::string& key);
  std::pair<bool, corekit::Error> RemoveMapValue(const std::string& key);

 private:
  // (target, error) for the mutex operations.
  std::pair<corekit::ObjectPtr, corekit::Error> MutexTarget();

  mutable std::mutex mu;
  std::weak_ptr<corekit::Object> ownerPlug;  // guarded by mu
  std::string TypeStr;                       // guarded by mu
  corekit::ObjectPtr plug;                   // guarded by mu
  std::string plugID;                        // guarded by mu
  std::atomic<int32_t> releaseFlag{0};
};

std::shared_ptr<InnerPlug> NewInnerPlug2(const corekit::ObjectPtr& owner);

}  // namespace plgbase
