// NtripCasterNode: a caster engine shared as a stream object, one per
// listening address. Instead of a front end it publishes each
// connection's login, data and end on its own hub, where its users
// subscribe and accept a login by setting the flag of the session they
// receive (ClientSessionEx); the node then answers the peer.
//
// Topics (exact, no wildcards) and their arguments, the code first:
//   "evt/evt/ntripclt": (1, session) a rover logs in (a subscriber that
//     accepts it may set its join); (3, session) accepted; (4, session, "AuthError") refused; (5, head, list) a
//     source-table request, subscribers append table lines to the
//     std::vector<std::string>*; (6, session, reason) an accepted rover
//     ended.
//   "evt/auth/ntripsvr": (1, session) a source logs in, once
//     CheckGetNtripServerAuthChannel was called; else on "NS/"+mount.
//   "NS/"+mount: (3, mount, head text) a source accepted; (2, bytes,
//     mount) its block (corekit::Bytes, shared: keep it or queue it as
//     it is), the bytes that came with its head first; (6, session,
//     mount, reason) it ended; (4, session, "AuthError") a source whose
//     password was taken was refused all the same (the mount point is
//     fed).
//   "NC/"+mount: (1, session) a rover logs in, when no rover event
//     channel is held.
//   "evt/notify": (kMsgFail, error) the listen failed, once per failure
//     while the listener retries.
// A source's password is checked first; then one source feeds a mount
// point at a time: a second one gets "ERROR - Mount Point Taken" as long as
// the first is connected, however seldom it sends (a newcomer waits a
// moment for a first that has just hung up to end). A dead source is found
// by its own connection (SourceWatch: its read timeout and TCP
// keep-alive), never by a newcomer. Sessions travel as corekit::ObjectPtr.
// Publications run on the connection's lane of the keyed workers;
// callbacks must set the flag (and a source's watch) before they return.
//
// Thread-safe. Made by the package's node storage (Register, CasterNodeRef).
#pragma once

#include <any>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <tuple>

#include "corekit/args.h"
#include "corekit/capabilities.h"
#include "corekit/object.h"
#include "corekit/object_inner_ref.h"
#include "corekit/strmap.h"
#include "corekit/subpub/receiver.h"
#include "corekit/subpub/subpub.h"
#include "vek-plugs/sp/ntripcaster/caster.h"
#include "vek-plugs/sp/sputils/sp_object.h"
#include "vek-plugs/sp/sputils/subscribe.h"

namespace ntripcaster {

extern const char* const kTopicRoverEvents;   // "evt/evt/ntripclt"
extern const char* const kTopicSourceAuth;    // "evt/auth/ntripsvr"

class ClientSessionEx : public corekit::Object {
 public:
  ClientSessionEx(std::string user, std::string pass, std::string mp, ClientPtr c, HeadPtr req,
                  std::shared_ptr<sputils::ChannelSubPublisher> channel);
  ~ClientSessionEx() override;

  // "<yymmddhhmiss>-<connection number>".
  const std::string& GetSID() const { return sessid; }
  void SetAuthFlag(int8_t f) { authFlag.store(f); }
  int8_t GetAuthFlag() const { return authFlag.load(); }
  const HeadPtr& GetReq() const { return req; }
  const std::string& Mp() const { return mp; }
  std::string ExtractSourceAuthStr() const { return req->SourceAuthStr; }
  // The rover's Basic user and password ("" for a source).
  std::pair<std::string, std::string> ExtractNtripUserPass() const { return {user, pass}; }
  const ClientPtr& Conn() const { return c; }
  // ErrEOF() when the connection is gone.
  corekit::Error PostBuf(std::string_view bytes) const;
  corekit::Error PostBytes(const corekit::Bytes& frame) const;
  const std::shared_ptr<sputils::ChannelSubPublisher>& Channel() const { return channel; }

  std::any GetTag() const;
  void SetTag(std::any tag);
  // How an accepted rover is told "ICY 200 OK": a subscriber that fans
  // out to it sets a join that queues the reply and joins the fan-out in
  // one step (Fanout::Add), so that no block sent after the rover could
  // read its reply misses it; none: the reply alone.
  using Join = std::function<void(std::string_view reply)>;
  void SetJoin(Join j);
  void Greet(std::string_view reply);
  // How an accepted source's connection is watched; the defaults unless
  // the subscriber that accepts it sets its own.
  SourceWatch GetSourceWatch() const;
  void SetSourceWatch(const SourceWatch& w);

 private:
  const std::string user, pass, mp;
  const std::string sessid;
  std::atomic<int8_t> authFlag{0};
  const ClientPtr c;
  const HeadPtr req;
  const std::shared_ptr<sputils::ChannelSubPublisher> channel;
  mutable std::mutex mu;
  std::any Tag;  // guarded by mu: free for subscribers
  SourceWatch watch;  // guarded by mu
  Join join;          // guarded by mu
};

using ClientSessionExPtr = std::shared_ptr<ClientSessionEx>;

// The session at args[i], or none.
ClientSessionExPtr SessionArg(const corekit::Args& args, size_t i);
// The code a node message begins with; -1 for anything else.
int64_t CodeArg(const corekit::Args& args);
// Session objects that exist ("csAlive").
int64_t SessionsAlive();
// A source watch from settings in whole seconds, the defaults for those
// absent; 0 or less turns that check off.
SourceWatch SourceWatchOf(const corekit::StrMap& conf, const std::string& recvTimeoutKey,
                          const std::string& keepAliveKey);

class NtripCasterNode : public corekit::Object,
                        public subpub::ISubA,
                        public subpub::IPub,
                        public corekit::CheckEngineStarter,
                        public corekit::StatuGetter,
                        public corekit::Closer,
                        public sputils::DoneWaiter,
                        public std::enable_shared_from_this<NtripCasterNode> {
 public:
  // From a canonical key: "addr" (listening address), "caption" (the
  // source tables' server, "NtripSX").
  explicit NtripCasterNode(const std::string& key);
  ~NtripCasterNode() override;

  // Creates and starts the engine once (again after Close).
  corekit::Error CheckStart() override;
  // Closes the engine (open connections go on, their events still come)
  // and drops the node's channels.
  corekit::Error Close() override;
  void WaitDone() override;
  void Sub(const std::string& id, const std::string& topic, subpub::SubCallback fn) override;
  bool Unsub(const std::string& id, const std::string& topic) override;
  // Nothing is published through the node: 0.
  int64_t Pub(const std::string& topic, int64_t max, const corekit::Args& args) override;
  std::string GetStatus(const corekit::Args&) override { return StatusText(); }
  // "addr:%s, ns:%d, nc:%d, csAlive:%d, %s".
  std::string StatusText();
  // The bound address while listening ("127.0.0.1:40321"), else "".
  std::string ListenAddr();
  // The failure of the last listen while the listener retries, without
  // its time; "" otherwise.
  std::string ListenFailure();

  // The plugins using the node, under keys of their bindings. Its traffic
  // lines start with the one plugin's id, or with "addr=<address>" while
  // several share it; once the last has gone (its connections close after
  // it at a stop), with the owner it had then, or with its address when
  // several had shared it since it was last unused.
  void AddUser(const std::string& key, const std::string& owner);
  void RemoveUser(const std::string& key);
  std::string TrafficOwner() const;

  // A tap of a mount point gets each block of the source that feeds it
  // (the code 2 bytes of "NS/"+mount, shared, in order) on the source's
  // I/O thread, or on its lane while the lane has work left (caster.h,
  // OnNtripDataTap): so a thread hop sooner. There it must only queue,
  // never block: onlyQueues, when given, is asked before each block on an
  // I/O thread, and while it says no, the mount point's taps all get their
  // blocks on the lane. One tap per id and mount; Untap (and a Tap that
  // replaces one) returns once no call of the tap's function runs, unless
  // called from inside one.
  using TapFunc = std::function<void(const corekit::Bytes& block)>;
  void Tap(const std::string& id, const std::string& mp, TapFunc fn, std::function<bool()> onlyQueues = {});
  void Untap(const std::string& id, const std::string& mp);

  // Source logins go to "evt/auth/ntripsvr" from now on.
  void CheckGetNtripServerAuthChannel();
  // Closes the session's connection with "RequestClose".
  void RequestSessionDis(const ClientSessionEx& s, std::string_view why);
  sputils::Subscribe& Hub() { return ex; }

 private:
  void onAccept(const ClientPtr& c, const HeadPtr& head, std::string_view rest);
  // A source's hold on its mount point: false while another source's
  // connection holds it and does not end within kTakeOverGrace.
  bool claimMount(const ClientPtr& c, const std::string& mp);
  void releaseMount(const ClientPtr& c, const std::string& mp);
  // The session of a source that feeds its mount point; null for any
  // other connection, a refused source's blocks read before its refusal
  // included.
  ClientSessionExPtr feederSession(const ClientPtr& c);
  void onData(const ClientPtr& c, const corekit::Bytes& bytes);
  // Hands a block of the feeding source to the taps; false for any other
  // connection.
  bool onTap(const ClientPtr& c, const corekit::Bytes& bytes);
  // False, and no tap called, when a tap of the mount point may block and
  // this is not a lane.
  bool tapBlock(const std::string& mp, const corekit::Bytes& block);
  // Out of service, once the calls under way have ended (not waited for
  // from inside a tap).
  static void retireTap(const subpub::ReceiverPtr& r);
  void listenFailed(const std::string& failure);
  void onClose(const ClientPtr& c);
  std::string buildSourcetable(std::vector<std::string> lines) const;
  // REQUIRES: usersMu held, users not empty.
  std::string ownerLocked() const;
  std::shared_ptr<sputils::ChannelSubPublisher> roverChannel();
  std::shared_ptr<sputils::ChannelSubPublisher> sourceAuthChannel();

  std::atomic<int32_t> ntripServerN{0};
  std::atomic<int32_t> ntripClientN{0};
  const std::string addr;
  const std::string serverCaption;
  sputils::Subscribe ex;

  std::mutex startlk;              // serialises CheckStart and Close
  bool startedflag = false;        // guarded by startlk
  bool closewg = false;            // guarded by startlk: an engine runs
  std::condition_variable closed;  // with startlk

  static constexpr auto kTakeOverGrace = std::chrono::milliseconds(300);
  std::mutex fedMu;
  std::condition_variable fedFreed;      // with fedMu: a mount point let go
  std::map<std::string, ClientPtr> fed;  // guarded by fedMu: the source of each mount point

  std::shared_mutex tapMu;
  std::map<std::string, std::map<std::string, subpub::ReceiverPtr>> taps;  // guarded by tapMu: mount -> id -> tap

  mutable std::mutex chMu;  // for the hooks and the status; taken after startlk
  NtripCasterPtr caster;    // guarded by chMu
  std::shared_ptr<sputils::ChannelSubPublisher> ntripsvrAuthChannel;  // guarded by chMu
  std::shared_ptr<sputils::ChannelSubPublisher> ntripcltEvtChannel;   // guarded by chMu
  std::string lastListenFailure;                                      // guarded by chMu: logged, without its time

  mutable std::mutex usersMu;                 // asked at every traffic line: held for nothing else
  std::map<std::string, std::string> users;  // guarded by usersMu: binding key -> plugin id
  bool shared = false;                        // guarded by usersMu: several plugins since it was last unused
  std::string formerOwner;                    // guarded by usersMu: the owner before the last user went
};

using NtripCasterNodePtr = std::shared_ptr<NtripCasterNode>;

// "<base>-<n>", n counting every id made in the process: a plugin edited
// in place is an old object closing beside a new one, and the old one's
// close undoes its subscriptions and taps by id, which must never be the
// new one's.
std::string OwnSubscriberId(std::string_view base);

// The canonical key of the node of an address.
std::string CasterNodeKey(std::string_view addr);
// The node of the address with one more user; the caller releases the
// reference once.
std::pair<corekit::ObjectInnerRefPtr, NtripCasterNodePtr> CasterNodeRef(std::string_view addr);

}  // namespace ntripcaster
