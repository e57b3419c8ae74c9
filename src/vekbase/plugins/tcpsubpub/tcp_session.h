// The part every TCP session shares: the three creation arguments, the
// node reference it binds in Start, the optional delivery queue and Close.
// Every message of a session goes to the creator's hub with the session
// id as topic; nothing reaches the hub after Close.
//
// Thread-safe.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "corekit/args.h"
#include "corekit/capabilities.h"
#include "corekit/chantask/chan_task.h"
#include "corekit/conn_ref_storage.h"
#include "corekit/error.h"
#include "corekit/object.h"
#include "corekit/strmap.h"
#include "corekit/subpub/subchannel.h"
#include "corekit/subpub/subpub.h"

namespace tcpsubpub {

class TcpSession : public corekit::Object, public corekit::Closer, public std::enable_shared_from_this<TcpSession> {
 public:
  TcpSession(std::string sessionid, corekit::StrMap conf, std::shared_ptr<subpub::ISubPub> notify,
             int64_t closeCode);
  TcpSession(const TcpSession&) = delete;
  TcpSession& operator=(const TcpSession&) = delete;

  virtual void Start() = 0;
  // Unbinds, releases the node and the queue and publishes the closing
  // code; corekit::ErrClosedPipe when already closed.
  corekit::Error Close() override;
  corekit::Error PostData(const corekit::Args& args);
  // Makes sure the process patrol task runs.
  corekit::Error Open();

  const std::string& SessionID() const { return sessionid; }

 protected:
  bool closed() const { return closedflag.load() != 0; }
  // On the creator's hub unless it is gone.
  void notifyPub(const corekit::Args& args);
  // Takes the "pubque" queue when one is named.
  void chooseDelivery();
  // notifyPub directly, or through the queue unless closed by then.
  void deliver(const corekit::Args& args);
  // The node's reference from store; false when closed meanwhile (the
  // reference is then released again).
  bool bind(corekit::ConnectObjectRefStorage& store, const std::string& key);
  corekit::ObjectInnerRefPtr nodeRef();
  // Subscribes the session id on the node's hub and remembers the topic.
  void subNode(subpub::Subchannel& hub, const std::string& topic, subpub::SubCallback fn);
  // The network to listen on: "network", else the scheme, else "tcp4".
  std::string listenNetwork(const std::string& scheme) const;
  // "maxonline" when present and a number.
  void applyMaxOnline(class TcpServerNode& node) const;
  // Undoes what Start bound at the node beyond its hub subscriptions;
  // called once by Close before the node's reference is released.
  virtual void unbindNode(const corekit::ObjectInnerRefPtr&) {}

  const std::string sessionid;
  const corekit::StrMap conf;

 private:
  std::atomic<int32_t> closedflag{0};
  const int64_t closeCode;
  std::atomic<bool> opened_{false};

  mutable std::mutex mu_;
  std::shared_ptr<subpub::ISubPub> notify;                // guarded by mu_
  corekit::ConnectObjectRefStorage* store_ = nullptr;     // guarded by mu_
  corekit::ObjectInnerRefPtr operaRef;                    // guarded by mu_
  subpub::Subchannel* nodeHub_ = nullptr;                 // guarded by mu_
  std::vector<std::string> topics_;                       // guarded by mu_
  std::string pubque;                                     // guarded by mu_
  std::shared_ptr<chantask::ChanTask> pubqueTask;         // guarded by mu_
};

// The creation arguments (session id, settings, hub), or an error.
struct SessionArgs {
  std::string sessionid;
  corekit::StrMap conf;
  std::shared_ptr<subpub::ISubPub> notify;
};
std::pair<SessionArgs, corekit::Error> ParseSessionArgs(const corekit::Args& args);

}  // namespace tcpsubpub
