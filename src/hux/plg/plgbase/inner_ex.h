// InnerEx: the exchange handle by which an owner plugin trades data with a
// target plugin named by id: its output topic (the task topic), a topic
// prefix, a JSON report template with a field selection, the one
// subscription it holds on the target, a publish queue and an interval
// task. The target is resolved lazily and cached until the id changes or
// the handle is reset or released.
//
// Thread-safe: configuration runs on the owner's configuring thread while
// other threads use the handle; fields are read and replaced under a short
// lock never held while the target or a callback runs, and the cached
// target is a shared reference (a plugin closed meanwhile stays valid for
// the call in flight). Create with NewInnerEx: the handle is the sender and
// subscriber id of what it does.
#pragma once

#include <any>
#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "corekit/args.h"
#include "corekit/bytes.h"
#include "corekit/error.h"
#include "corekit/object.h"
#include "corekit/subpub/subpub.h"
#include "hux/MyProj/wrapper/super_value.h"
#include "hux/goutils/utils/capabilities.h"
#include "hux/plg/plgbase/channel_probe.h"
#include "hux/plg/plgbase/deliver.h"
#include "hux/plg/plgbase/inner_output.h"
#include "hux/plg/plgbase/interval_task.h"

namespace chantask {
class ChanTask;
}

namespace plgbase {

class InnerEx : public corekit::Object, public std::enable_shared_from_this<InnerEx> {
 public:
  InnerEx() = default;
  InnerEx(const InnerEx&) = delete;
  InnerEx& operator=(const InnerEx&) = delete;

  // --- configuration (inner_ex.cc); none of these fails ---
  // No value: Reset. A text: the id (a change drops the subscription, goes
  // direct and resolves at once). An object: "id" (non-empty), "templ"
  // ("$$" placeholders filled), "jsonfields", "topic" ("$$" filled),
  // "topic-prefix" when present, then "pubque" (absent = direct).
  corekit::Error ReloadConf(const wrapper::SuperValue& conf);
  // "topic" (non-empty, as written) and "interval" (seconds).
  corekit::Error ReloadTaskConf(const wrapper::SuperValue& conf, TaskFunc tick = {}, TaskFunc start = {},
                                TaskFunc stop = {});
  corekit::Error ReloadConfAndSubscribe(const wrapper::SuperValue& conf, const ChannelCallback& cb);
  void ConfigOwnerPlug(const corekit::ObjectPtr& owner);
  void ConfigJsonFields(const std::string& fields);
  void SetPlug(corekit::ObjectPtr target);
  void SetTaskTopic(const std::string& topic);
  void SetInnerPlugId(const std::string& id);
  // Queue reference, subscription, cache and id dropped; direct publishing.
  void Reset();
  // Once: subscription, cache, owner and queue reference dropped. Final.
  void Release();

  // --- reading ---
  corekit::ObjectPtr checkGetPlug();
  corekit::ObjectPtr CheckGetPlug() { return checkGetPlug(); }
  bool IsValid();
  bool CheckValid() { return IsValid(); }
  std::string GetInnerPlugId() const;
  std::string GetOutputTopic() const;
  int32_t ReleaseFlag() const { return releaseFlag.load(); }
  bool ConfIsChanged() const { return confIsChanged.load(); }
  uint32_t CheckDNA();
  std::shared_ptr<utils::IGetValue> CheckGetValueIntf();
  // The target as the interface (sharing its ownership); null when the
  // handle is released, there is no target or it does not offer it.
  std::shared_ptr<utils::IRequestIntf> CheckGetRequestIntf();
  std::pair<std::shared_ptr<subpub::IPub>, bool> TryGetIPub();
  bool SupportIPub();
  bool SupportISub();
  std::string StatusString() const;
  std::string String() const;
  std::string TypeStr() const;
  void SetTypeStr(const std::string& type);

  // --- templates ---
  std::string GetTempl() const;
  wrapper::SuperValue CreateReportJSON() const { return CreateReportJSONCache(false); }
  wrapper::SuperValue CreateReportJSONCache(bool pooled) const;
  // Copies the parsed template's members into v.
  void FillTempl(wrapper::SuperValue& v) const;

  // --- subscribing (inner_ex_sub.cc) ---
  corekit::Error Subscribe(const std::string& topic, const ChannelCallback& cb);
  corekit::Error Sub(const std::string& topic, subpub::SubCallback cb);
  corekit::Error SubscribeFromConf(const wrapper::SuperValue& conf, const ChannelCallback& cb);
  corekit::Error SubscribeFromConfEx(const wrapper::SuperValue& conf, subpub::SubCallback cb);
  corekit::Error SubEx(const std::string& subid, const std::string& topic, subpub::SubCallback cb);
  std::pair<std::string, corekit::Error> SubscribeEx(const std::string& topic, const std::any& subid,
                                                     const ChannelCallback& cb);
  void UnSubscribeEx(const std::string& topic, const std::any& subid);
  bool Unsub(const std::string& subid, const std::string& topic);
  bool AddListener(const std::any& key, const std::any& key2, const ListenerCallback& cb);
  void RemoveListener(const std::any& key, const std::any& key2);

  // --- publishing and dispatch (inner_ex_pub.cc) ---
  int64_t Pub(const std::string& topic, int64_t max, const corekit::Args& values);
  int64_t PubEx(const std::string& topic, int64_t max, const corekit::Args& values);
  corekit::Error PubJSON(const std::string& topic, const FillAlwaysFunc& fill);
  void DispatchData(const std::string& topic, const std::any& sender, const std::any& data, const std::any& tag);
  void SendJSON(const std::string& topic, const wrapper::SuperValue& v);
  void SendTopicBuffer(const std::string& topic, const corekit::Bytes& buf);
  void OutputBufferTag(const corekit::Bytes& buf, const std::any& tag);
  void OutputBufferEx(const corekit::Bytes& buf, const std::any& sender, const std::any& tag);
  void OutputTaskBuffer(const corekit::Bytes& buf) { OutputBufferEx(buf, {}, {}); }
  void SendTopic(const std::string& topic, const FillAlwaysFunc& fill);
  void SendTaskTopic(const FillAlwaysFunc& fill);
  void SendTopicEx(const std::string& topic, const FillAlwaysFunc& fill);
  void RequestSV(const wrapper::SuperValue& req, const wrapper::SuperValue& resp);
  corekit::Error SetValue(const std::string& key, const std::any& value);
  std::pair<std::any, corekit::Error> GetValue(const std::string& key);
  std::pair<bool, corekit::Error> RemoveValue(const std::string& key);

 private:
  struct Held {
    std::string topic;  // prefix included
    std::string subid;  // subscriber-id style only
  };
  std::any Self();
  std::string Prefixed(const std::string& topic) const;
  std::string PrefixedOrTask(const std::string& topic) const;
  // Caches target when the id is still id.
  void CacheIf(const std::string& id, corekit::ObjectPtr target);
  // Takes the id and resolves it at once.
  void TakeID(const std::string& id);
  void DropSubscription();
  void ApplyPubque(const std::string& name);
  void DropQueue();
  // Steps shared by Subscribe and Sub; (target, error, done).
  struct SubStart {
    corekit::ObjectPtr target;
    std::string full;
    corekit::Error err;
    bool done = false;
  };
  SubStart BeginRecordedSub(const std::string& topic);
  int64_t PublishDirect(const std::string& topic, const corekit::Args& values);
  int64_t Publish(const std::string& topic, const corekit::Args& values);
  void WarnUnsupported(const std::string& id);
  // The target and its first way of the order; false (with the warning
  // when a target offers none) when nothing can be sent.
  bool OpenPath(std::initializer_list<Way> order, corekit::ObjectPtr& target, DeliverPath& path);

  std::atomic<int32_t> releaseFlag{0};
  std::atomic<uint32_t> objdna{0};
  std::atomic<bool> confIsChanged{false};
  IntervalTask task;
  mutable std::mutex mu;
  std::string pubque;                           // guarded by mu
  std::shared_ptr<chantask::ChanTask> pubqueTask;  // guarded by mu
  bool queued = false;                          // guarded by mu: pubfun is the queued one
  std::weak_ptr<corekit::Object> ownerPlug;     // guarded by mu
  std::string typeStr;                          // guarded by mu
  corekit::ObjectPtr plug;                      // guarded by mu
  std::string plugID;                           // guarded by mu
  Held held;                                    // guarded by mu
  std::string topic_prefix;                     // guarded by mu
  std::string task_topic;                       // guarded by mu
  std::string templ;                            // guarded by mu
  std::string jsonfields;                       // guarded by mu
};

std::shared_ptr<InnerEx> NewInnerEx();

}  // namespace plgbase
