// The optional operations the plugin host, the handles and the control
// plugin probe on plugin objects (dynamic_cast from corekit::Object), and
// the helpers that call them. A plugin offers an operation by deriving
// from its interface. Thread rules are the plugin's own.
#pragma once

#include <any>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "corekit/args.h"
#include "corekit/error.h"
#include "corekit/object.h"
#include "hux/goutils/utils/subscribe_center.h"

namespace wrapper {
class SuperValue;
}

namespace plgbase {

class IPlugin_SetID {
 public:
  virtual ~IPlugin_SetID() = default;
  virtual void SetPlugID(const std::string& id) = 0;
};

class IPlugin_GetPlugID {
 public:
  virtual ~IPlugin_GetPlugID() = default;
  virtual std::string GetPlugID() const = 0;
};

class IPlugin_IsRelease {
 public:
  virtual ~IPlugin_IsRelease() = default;
  virtual bool IsRelease() const = 0;
};

// The release test of plugin references.
class IPlugUtils {
 public:
  virtual ~IPlugUtils() = default;
  virtual std::string GetPluginID() const = 0;
  // 1 once released.
  virtual int64_t GetReleaseFlag() const = 0;
};

// A plugin that serves outside connections through other plugins (an
// NTRIP front end and its account plugin): at shutdown the host closes
// these before the rest, so that their connections end, and are released
// at the plugins they use, while those are still open.
class IClosesFirst {
 public:
  virtual ~IClosesFirst() = default;
};

// Status pages; see status_page.h for the convention.
class IStatusRequest {
 public:
  virtual ~IStatusRequest() = default;
  virtual std::any DoStatusRequestRequest(const corekit::Args& args) = 0;
};

// The status requests of a plugin that only show (no state changed, no
// work started): the control plugin answers these, and only these, to
// pages of another site. Without it every status request is refused from
// another site. query holds every URL query parameter as a text member.
class IStatusReads {
 public:
  virtual ~IStatusReads() = default;
  virtual bool StatusRequestReads(const wrapper::SuperValue& query) const = 0;
};

class IDispatchData {
 public:
  virtual ~IDispatchData() = default;
  virtual corekit::Error DispatchData(const std::string& topic, const std::any& sender, const std::any& data,
                                      const std::any& tag) = 0;
};

class ISendKVs {
 public:
  virtual ~ISendKVs() = default;
  virtual corekit::Error SendKVs(const std::string& topic, const corekit::Args& values) = 0;
};

// Lets others subscribe to the plugin's channels.
class IGetSubscriber {
 public:
  virtual ~IGetSubscriber() = default;
  virtual std::shared_ptr<utils::SubscribeCenter> GetSubscriber() = 0;
};

class ISyncMap {
 public:
  virtual ~ISyncMap() = default;
  // (stored value, whether it existed).
  virtual std::pair<std::any, bool> LoadOrStore(const std::any& key, const std::any& value) = 0;
  virtual std::pair<std::any, bool> RemoveAndGet(const std::any& key) = 0;
};

// Lends items from a pool.
class IPickOne {
 public:
  virtual ~IPickOne() = default;
  virtual void GradeOne(const std::any& item, int64_t grade, const corekit::Args& args) = 0;
  virtual std::any PickOne(const corekit::Args& args) = 0;
  virtual void ReleaseOne(const std::any& item, const corekit::Args& args) = 0;
};

// A keyed value store.
class IPlgMap {
 public:
  virtual ~IPlgMap() = default;
  virtual std::pair<std::any, corekit::Error> GetValue(const std::string& key) = 0;
  virtual std::pair<bool, corekit::Error> RemoveValue(const std::string& key) = 0;
  virtual corekit::Error SetValue(const std::string& key, const std::any& value) = 0;
};

// The number in dna, assigned from the process-wide object sequence when
// it is still 0 (once, also under concurrent callers).
uint32_t CheckDNAOf(std::atomic<uint32_t>& dna);

// "%p": the address as 0x and hexadecimal digits.
std::string AddressText(const void* p);

// The keyed-value operations of the handles on their target (none once
// released): "插件已经释放!" for a released handle, "插件不存在" without
// target, "插件[%s]不支持IPlgMap接口" (id) when the target is no store.
corekit::Error MapSetValue(bool released, const corekit::ObjectPtr& target, const std::string& id,
                           const std::string& key, const std::any& value);
std::pair<std::any, corekit::Error> MapGetValue(bool released, const corekit::ObjectPtr& target,
                                                const std::string& id, const std::string& key);
std::pair<bool, corekit::Error> MapRemoveValue(bool released, const corekit::ObjectPtr& target,
                                               const std::string& id, const std::string& key);

// The text form of a plugin object in messages and status texts: the
// plugin id of a plugin built on PlgBase, else the object's address.
std::string PlugText(const corekit::ObjectPtr& obj);

// DispatchData when the target offers it, else SendKVs(topic, {data}),
// else "%v不支持分发接口" with the target's text form.
corekit::Error TryDispatchData(const corekit::ObjectPtr& target, const std::string& topic, const std::any& sender,
                               const std::any& data, const std::any& tag);

}  // namespace plgbase
