// InnerOutput: the handle through which a plugin sends its status and
// other output to an output plugin named by id, and the interval task its
// owner ticks on. Nothing it does fails its owner: without a target, or
// once released, output is dropped silently.
//
// Thread-safe: configuration and output may run on different threads; the
// fields are read and replaced under a short lock that is never held while
// the target or a callback runs. The cached target is a shared reference,
// so a plugin closed meanwhile stays valid for the call in flight.
// Create with std::make_shared (the handle is the sender of its output).
#pragma once

#include <any>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "corekit/bytes.h"
#include "corekit/error.h"
#include "corekit/object.h"
#include "hux/MyProj/wrapper/super_value.h"
#include "hux/plg/plgbase/interval_task.h"

namespace plgbase {

using FillFunc = std::function<bool(const wrapper::SuperValue& v)>;
using FillAlwaysFunc = std::function<void(const wrapper::SuperValue& v)>;

class InnerOutput : public corekit::Object, public std::enable_shared_from_this<InnerOutput> {
 public:
  // Members applied when present: "id" (non-empty; looked up again even
  // when unchanged), "topic", "tag" (non-empty texts), "templ", "interval"
  // (seconds; drives the interval task with the three callbacks). Always
  // returns none; no value changes nothing.
  corekit::Error ReloadConf(const wrapper::SuperValue& conf, TaskFunc tick = {}, TaskFunc start = {},
                            TaskFunc stop = {});
  // Final: output is dropped from now on, the interval task ends at its
  // next tick.
  void Release();
  void SetPlug(corekit::ObjectPtr target);
  void ConfigOwnerPlug(const corekit::ObjectPtr& owner);
  std::string OutputTopic() const;
  uint32_t CheckDNA();
  // The template with placeholders filled now (report_templ.h).
  std::string GetTempl() const;
  // A new value parsed from GetTempl, or an empty object.
  wrapper::SuperValue createReportJSON() const;

  // Probe orders: DispatchData, the target's centre, SendKVs; the *Tag and
  // *Ex forms skip DispatchData. The sender is the handle unless given.
  void OutputBuffer(const corekit::Bytes& buf);
  void SendStatus(const std::string& text);
  // An empty topic means the output topic; no tag means the default tag.
  void OutputData(const std::string& topic, const std::any& data, const std::any& sender, const std::any& tag);
  void OutputBufferTag(const corekit::Bytes& buf, const std::any& tag);
  void OutputBufferEx(const corekit::Bytes& buf, const std::any& sender, const std::any& tag);
  // The report value goes out only when fill returns true.
  void SendJsonFunc(const std::string& topic, const FillFunc& fill);
  void SendStatusFunc(const FillAlwaysFunc& fill);
  void SendStatusFuncEx(const FillFunc& fill);

  int32_t ReleaseFlag() const { return releaseFlag_.load(); }
  std::string GetPlugID() const;

 private:
  // The cached target, else the registry's plugin of the id (cached).
  corekit::ObjectPtr Target();
  std::any Self();
  void Send(bool withDispatch, const std::string& topic, const std::any& sender, const std::any& data,
            const std::any& tag);

  std::atomic<uint32_t> objdna_{0};
  std::atomic<int32_t> releaseFlag_{0};
  IntervalTask task_;
  mutable std::mutex mu_;
  corekit::ObjectPtr plug_;                 // guarded by mu_
  std::string plugID_;                      // guarded by mu_
  std::string topic_;                       // guarded by mu_
  std::weak_ptr<corekit::Object> owner_;    // guarded by mu_
  std::string templ_;                       // guarded by mu_
  std::string outTag_;                      // guarded by mu_
};

}  // namespace plgbase
