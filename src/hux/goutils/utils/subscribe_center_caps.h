// Capability interfaces of the subscription kind, probed at run time on
// plugins by the plugin host; SubscribeCenter offers ISubscribe and
// IUnSubscribe itself. The toolkit gives the values of any type no meaning
// of its own.
#pragma once

#include <any>
#include <functional>
#include <string>
#include <utility>

#include "corekit/args.h"
#include "corekit/error.h"
#include "corekit/time.h"
#include "hux/goutils/utils/dispatch.h"

namespace utils {

// A subscriber: (sender, channel, subscriber id, data, tag, stop flag) ->
// whether it took the delivery. Setting stop asks a synchronous dispatch
// not to call further subscribers of that channel.
using SubscribeCallBack = std::function<bool(const std::any& sender, const std::string& channel,
                                             const std::any& subscribeid, const std::any& data, const std::any& tag,
                                             bool& stop)>;

class ISubscribe {
 public:
  virtual ~ISubscribe() = default;
  virtual void SubscribeChannel(const std::string& channel, std::any id, SubscribeCallBack cb) = 0;
};

class ISubscribeEx {
 public:
  virtual ~ISubscribeEx() = default;
  virtual std::pair<std::string, corekit::Error> SubscribeChannelEx(const std::string& channel, std::any id,
                                                                    SubscribeCallBack cb) = 0;
};

class IUnSubscribe {
 public:
  virtual ~IUnSubscribe() = default;
  virtual bool UnsubscribeChannel(const std::string& channel, const std::any& id) = 0;
};

class IListenerOpera {
 public:
  virtual ~IListenerOpera() = default;
  virtual void AddListener(const std::any& a, const std::any& b, Listener_CallBack listener) = 0;
  virtual void RemoveListener(const std::any& a, const std::any& b) = 0;
};

class IMutexOpera {
 public:
  virtual ~IMutexOpera() = default;
  virtual std::pair<std::any, corekit::Error> CreateMutex(const std::string& name, corekit::Duration d) = 0;
  virtual corekit::Error MutextLock(const std::any& mutex) = 0;
  virtual std::pair<bool, corekit::Error> MutextUnLock(const std::any& mutex) = 0;
};

class IRequestIntf {
 public:
  virtual ~IRequestIntf() = default;
  virtual std::any DoRequest(const corekit::Args& args) = 0;
};

}  // namespace utils
