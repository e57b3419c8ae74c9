// MqBinmsgNode: what the binary requester and responder share. A node
// carries frames (frame.h) over two stream objects of any type: an inner
// subscriber where frames arrive and an inner publisher where they go,
// each configured by the node's keys with one prefix ("req." or "resp.",
// which one per role) taken off. The first CheckStart binds both handles;
// a failed binding is not tried again: the node is made anew once its
// last user has gone. On its exact-topic hub: "evt/notify" (5) after a
// good start, (4, error text) after a failed one, and what the role
// delivers.
//
// Thread-safe. Frames are handled on the inner transports' threads.
#pragma once

#include <any>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <utility>

#include "corekit/capabilities.h"
#include "corekit/error.h"
#include "corekit/object.h"
#include "corekit/strmap.h"
#include "corekit/subpub/subpub.h"
#include "vek-plugs/sp/sputils/sp_base_pub.h"
#include "vek-plugs/sp/sputils/sp_base_sub.h"
#include "vek-plugs/sp/sputils/sp_object.h"
#include "vek-plugs/sp/sputils/subchannel.h"

namespace mqmsg {

// "指令异常": the frame could not be handed to the inner publisher.
extern const corekit::Error& ErrSend;

class MqBinmsgNode : public corekit::Object,
                     public subpub::ISubPub,
                     public corekit::CheckEngineStarter,
                     public corekit::StatuGetter,
                     public corekit::ActionExecutor,
                     public corekit::Closer,
                     public sputils::ArgsConverter,
                     public sputils::DoneWaiter {
 public:
  ~MqBinmsgNode() override;

  // The binding error of the first start; none afterwards.
  corekit::Error CheckStart() override;
  corekit::Error Close() override;
  // Returns once a well started node is closed; at once otherwise.
  void WaitDone() override;
  void Sub(const std::string& id, const std::string& topic, subpub::SubCallback fn) override;
  // Always true.
  bool Unsub(const std::string& id, const std::string& topic) override;
  // Unframed, through the inner publisher.
  int64_t Pub(const std::string& topic, int64_t max, const corekit::Args& args) override;
  // "<subscriber status>,<publisher status>,<status>", with "debug" 1
  // followed by ", msg:" (no debug message is kept yet).
  std::string GetStatus(const corekit::Args& args) override;
  std::any ConvertArgs(int64_t code, const corekit::StrMap& conf) override;

 protected:
  // subPrefix: the keys of the inner subscriber; pubPrefix: the
  // publisher's. idPrefix: the session id prefix of both handles.
  MqBinmsgNode(const std::string& key, std::string_view subPrefix, std::string_view pubPrefix,
               const std::string& idPrefix);

  // A message of the inner subscriber, data or event.
  virtual void onRecv(const corekit::Args& args) = 0;
  // (0, payload, ...): a data message.
  static bool isData(const corekit::Args& args);
  // Frames head and body and publishes them on topic ("" the configured
  // one): none, ErrSend or the prefix error.
  corekit::Error sendFrame(const std::string& topic, std::string_view head, std::string_view body);

  sputils::Subchannel ex;
  const std::shared_ptr<sputils::SpBasePub> pub;

 private:
  const int8_t debugFlag;
  corekit::StrMap subConf, pubConf;
  const std::shared_ptr<sputils::SpBaseSub> sub;

  std::shared_mutex startlk;
  std::atomic<int32_t> startedflag{0};

  std::mutex mu;
  std::condition_variable cv;
  bool open = false;       // guarded by mu: started well and not yet closed
  std::string statusText;  // guarded by mu
};

}  // namespace mqmsg
