/*
 * Turns the engine's hooks into publications on the node's hub and turns the subscribers' verdicts
 * into replies. A login gets a ClientSessionEx, stored as the connection's tag, and is published;
 * the flag a subscriber leaves on it decides between greeting and refusal. Later blocks and the
 * close find the session again through that tag. The map fed names the one connection that feeds
 * each mount point, and blocks from any other source are dropped. Blocks go to the taps first and
 * to the hub's subscribers after. Separate mutexes cover start and stop, channels, mount points,
 * taps and users, so that hooks need not wait for a Close in progress.
 */
#include "vek-plugs/sp/ntripcaster/caster_node.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "corekit/conn_ref_storage.h"
#include "corekit/format.h"
#include "corekit/text_trim.h"
#include "corekit/time_text.h"
#include "hux/goutils/gnss/source_table.h"
#include "hux/goutils/utils/logger.h"
#include "vek-plugs/sp/ntripcaster/handler.h"
#include "vek-plugs/sp/sputils/conf_map.h"
#include "vek-plugs/sp/tcpnode/lane.h"

namespace ntripcaster {

const char* const kTopicRoverEvents = "evt/evt/ntripclt";
const char* const kTopicSourceAuth = "evt/auth/ntripsvr";

namespace {

std::atomic<int64_t> g_csAlive{0};

// Null when the tag is empty, as for a source-table request, or holds something else. The pointer
// form of any_cast returns null there instead of throwing.
ClientSessionExPtr sessionOf(const ClientPtr& c) {
  std::any tag = c->GetTag();
  const auto* o = std::any_cast<corekit::ObjectPtr>(&tag);
  return o ? std::dynamic_pointer_cast<ClientSessionEx>(*o) : nullptr;
}

// Topics are matched as whole texts.
sputils::RouteLevels wholeTopic(std::string_view t) { return {std::string(t)}; }
bool sameTopic(const sputils::RouteLevels& a, const sputils::RouteLevels& b) { return a == b; }

}  // namespace

// The connection must not be null. Members are initialised in the order of their declaration, and
// sessid comes before c, so the parameter c still holds the connection when its number is read and
// is moved from only afterwards.
ClientSessionEx::ClientSessionEx(std::string user, std::string pass, std::string mp, ClientPtr c, HeadPtr req,
                                 std::shared_ptr<sputils::ChannelSubPublisher> channel)
    : user(std::move(user)),
      pass(std::move(pass)),
      mp(std::move(mp)),
      sessid(corekit::NowIDString() + "-" + std::to_string(c->GetCID())),
      c(std::move(c)),
      req(std::move(req)),
      channel(std::move(channel)) {
  g_csAlive.fetch_add(1);
}

ClientSessionEx::~ClientSessionEx() { g_csAlive.fetch_sub(1); }

corekit::Error ClientSessionEx::PostBuf(std::string_view bytes) const { return c ? c->PostBuf(bytes) : ErrEOF(); }

corekit::Error ClientSessionEx::PostBytes(const corekit::Bytes& frame) const {
  return c ? c->PostBytes(frame) : ErrEOF();
}

std::any ClientSessionEx::GetTag() const {
  std::lock_guard lock(mu);
  return Tag;
}

void ClientSessionEx::SetTag(std::any tag) {
  std::lock_guard lock(mu);
  Tag = std::move(tag);
}

void ClientSessionEx::SetJoin(Join j) {
  std::lock_guard lock(mu);
  join = std::move(j);
}

// The join is moved out and run without mu, so it may itself call the session's accessors that
// take this lock.
void ClientSessionEx::Greet(std::string_view reply) {
  Join j;
  {
    std::lock_guard lock(mu);
    j = std::move(join);
  }
  if (j) {
    j(reply);
  } else {
    PostBuf(reply);
  }
}

SourceWatch ClientSessionEx::GetSourceWatch() const {
  std::lock_guard lock(mu);
  return watch;
}

void ClientSessionEx::SetSourceWatch(const SourceWatch& w) {
  std::lock_guard lock(mu);
  watch = w;
}

ClientSessionExPtr SessionArg(const corekit::Args& args, size_t i) {
  if (i >= args.size()) return nullptr;
  const auto* o = std::any_cast<corekit::ObjectPtr>(&args[i]);
  return o ? std::dynamic_pointer_cast<ClientSessionEx>(*o) : nullptr;
}

// The type must match exactly: a code passed as a plain int reads as -1, which is why the
// publications here spell out int64_t{n}.
int64_t CodeArg(const corekit::Args& args) {
  const auto* code = args.empty() ? nullptr : std::any_cast<int64_t>(&args[0]);
  return code ? *code : -1;
}

int64_t SessionsAlive() { return g_csAlive.load(); }

SourceWatch SourceWatchOf(const corekit::StrMap& conf, const std::string& recvTimeoutKey,
                          const std::string& keepAliveKey) {
  const SourceWatch defaults;
  // The default is passed in seconds and scaled back like a configured value: 30 becomes 30 *
  // corekit::Second, while 0 or -5 becomes 0, the value for a check that is off.
  auto secs = [&](const std::string& key, corekit::Duration def) {
    const int64_t v = conf.IntByName(key, def / corekit::Second);
    return v > 0 ? v * corekit::Second : 0;
  };
  return {secs(recvTimeoutKey, defaults.RecvTimeout), secs(keepAliveKey, defaults.KeepAlive)};
}

NtripCasterNode::NtripCasterNode(const std::string& key)
    : addr(sputils::KeyConfMap(key).StringByName("addr", "")),
      serverCaption(sputils::KeyConfMap(key).StringByName("caption", "NtripSX")),
      ex(wholeTopic, sameTopic) {}

NtripCasterNode::~NtripCasterNode() = default;

corekit::Error NtripCasterNode::CheckStart() {
  std::lock_guard start(startlk);
  if (startedflag) return {};
  closewg = true;
  ServerOptions o;
  o.Addr = addr;
  // A new engine for each start. Connections left from before a Close stay with the engine that
  // accepted them, and its hooks still lead to this node while it exists.
  auto engine = std::make_shared<NtripCaster>(o);
  // The engine's connections may outlive the node.
  std::weak_ptr<NtripCasterNode> weak = weak_from_this();
  engine->logger = std::make_shared<TrafficLogger>([weak] {
    auto self = weak.lock();
    return self ? self->TrafficOwner() : std::string();
  });
  engine->OnNtripAccept = [weak](const ClientPtr& c, const HeadPtr& head, std::string_view rest) {
    if (auto self = weak.lock()) self->onAccept(c, head, rest);
  };
  engine->OnNtripDataRecv = [weak](const ClientPtr& c, const corekit::Bytes& b) {
    if (auto self = weak.lock()) self->onData(c, b);
  };
  engine->OnNtripDataTap = [weak](const ClientPtr& c, const corekit::Bytes& b) {
    auto self = weak.lock();
    return self && self->onTap(c, b);
  };
  engine->OnNtripClose = [weak](const ClientPtr& c) {
    if (auto self = weak.lock()) self->onClose(c);
  };
  engine->OnListenFail = [weak](const std::string& failure) {
    if (auto self = weak.lock()) self->listenFailed(failure);
  };
  {
    // Set before the engine starts, so the first connection already finds the rover channel. The
    // lock is released before Start because the hooks take chMu too.
    std::lock_guard lock(chMu);
    ntripcltEvtChannel = ex.CheckGetPubChannelAddRef(kTopicRoverEvents);
    caster = engine;
  }
  corekit::Error err = engine->Start();
  startedflag = true;
  return err;
}

// Members are moved out under chMu and closed without it, since hooks still running need that
// lock. The source login channel is given up as well and CheckStart does not take it again: after
// a restart, source logins go to the mount point's own topic until CheckGetNtripServerAuthChannel
// is called once more.
corekit::Error NtripCasterNode::Close() {
  std::lock_guard start(startlk);
  NtripCasterPtr engine;
  std::shared_ptr<sputils::ChannelSubPublisher> auth, clt;
  {
    std::lock_guard lock(chMu);
    engine = std::move(caster);
    auth = std::move(ntripsvrAuthChannel);
    clt = std::move(ntripcltEvtChannel);
  }
  if (startedflag) {
    startedflag = false;
    if (engine) {
      engine->Close();
      // Returns at once, because the Close above has already cleared the running flag; connections
      // still open are not waited for.
      engine->WaitShutdown();
    }
    closewg = false;
    closed.notify_all();
  }
  // Done even when the node was not started, as CheckGetNtripServerAuthChannel can take its
  // channel without a start.
  if (auth) ex.CheckClosePubChannelDecRef(auth);
  if (clt) ex.CheckClosePubChannelDecRef(clt);
  return {};
}

// Returns at once when no engine has been started. The wait lets go of startlk, so Close can get
// in and wake it.
void NtripCasterNode::WaitDone() {
  std::unique_lock start(startlk);
  closed.wait(start, [&] { return !closewg; });
}

void NtripCasterNode::Sub(const std::string& id, const std::string& topic, subpub::SubCallback fn) {
  ex.Sub(id, topic, std::move(fn));
}

bool NtripCasterNode::Unsub(const std::string& id, const std::string& topic) {
  ex.Unsub(id, topic);
  return true;
}

int64_t NtripCasterNode::Pub(const std::string&, int64_t, const corekit::Args&) { return 0; }

// Repeated calls take no second reference, which matches the single release in Close.
void NtripCasterNode::CheckGetNtripServerAuthChannel() {
  std::lock_guard lock(chMu);
  if (!ntripsvrAuthChannel) ntripsvrAuthChannel = ex.CheckGetPubChannelAddRef(kTopicSourceAuth);
}

// Hands out a copy of the pointer, so a publication under way keeps its channel object while Close
// empties the member.
std::shared_ptr<sputils::ChannelSubPublisher> NtripCasterNode::roverChannel() {
  std::lock_guard lock(chMu);
  return ntripcltEvtChannel;
}

std::shared_ptr<sputils::ChannelSubPublisher> NtripCasterNode::sourceAuthChannel() {
  std::lock_guard lock(chMu);
  return ntripsvrAuthChannel;
}

void NtripCasterNode::RequestSessionDis(const ClientSessionEx& s, std::string_view) {
  if (s.Conn()) s.Conn()->ReqDis(kReasonRequestClose);
}

// Called on the connection's lane, which it can hold up for the whole grace period. The mount
// point is won if it is free or if its holder already has a close reason; such a holder is
// replaced in place. A holder that ends during the wait is noticed at the next wake-up, at the
// latest when the grace runs out, because wait_for tests the condition a last time then.
bool NtripCasterNode::claimMount(const ClientPtr& c, const std::string& mp) {
  std::unique_lock lock(fedMu);
  // A station that hung up and logs in again at once: the end of its old
  // connection may not be read or handled yet. A live holder keeps it.
  return fedFreed.wait_for(lock, kTakeOverGrace, [&] {
    auto [it, fresh] = fed.try_emplace(mp, c);
    if (fresh) return true;
    if (it->second->GetCloseReason().empty()) return false;
    it->second = c;
    return true;
  });
}

void NtripCasterNode::releaseMount(const ClientPtr& c, const std::string& mp) {
  {
    std::lock_guard lock(fedMu);
    auto it = fed.find(mp);
    // Only the current holder lets go. When a newcomer has replaced an ended connection, that
    // connection's late release finds another pointer here and leaves the entry alone.
    if (it == fed.end() || it->second != c) return;
    fed.erase(it);
  }
  fedFreed.notify_all();
}

void NtripCasterNode::onAccept(const ClientPtr& c, const HeadPtr& head, std::string_view rest) {
  if (c->GetKind() == kKindSource) {
    ntripServerN.fetch_add(1);
    // This reference lasts as long as the session and is given back at the end of onClose, for
    // refused logins too.
    auto ch = ex.CheckGetPubChannelAddRef("NS/" + head->Mp);
    auto s = std::make_shared<ClientSessionEx>("", "", head->Mp, c, head, ch);
    // Tagged before the login is published: from here on onClose finds the session, which it needs
    // to undo the count and the channel reference.
    c->SetTag(corekit::ObjectPtr(s));
    // The password first: a source that does not know it learns nothing
    // and touches nothing.
    auto auth = sourceAuthChannel();
    // Just one channel is asked. With the login channel held, taken counts its subscribers rather
    // than those of the mount point, so one subscriber that refuses an unknown mount point makes
    // taken 1 and the reply is the one for a bad password.
    const int64_t taken = (auth ? auth : ch)->Pub(0, corekit::MakeArgs(int64_t{1}, s));
    // Two sources on one mount point would interleave their frames at
    // every rover.
    if (s->GetAuthFlag() == kAuthAccepted && !claimMount(c, head->Mp)) {
      // Takes back the subscriber's approval, so that onClose publishes no end (6) for a source
      // whose acceptance (3) was never published.
      s->SetAuthFlag(0);
      c->Caster().LogLogin(*c, *head, "mount point already fed");
      c->WriteAndReqDis(kReplyMountTaken, kReasonAuthError);
      ch->Pub(0, corekit::MakeArgs(int64_t{4}, s, std::string("AuthError")));
      return;
    }
    if (s->GetAuthFlag() == kAuthAccepted) {
      c->WatchSource(s->GetSourceWatch());
      c->Caster().LogLogin(*c, *head, "");
      c->PostBuf(kReplyICY);
      // Published ahead of the first block, so subscribers learn of the source and its head before
      // its data.
      ch->Pub(0, corekit::MakeArgs(int64_t{3}, head->Mp, head->RawText));
      // The first frames may share the head's segment.
      if (!rest.empty()) {
        const corekit::Bytes first(rest);
        // The result can be ignored: this runs on the connection's lane, where tapBlock does not
        // turn a block down.
        tapBlock(head->Mp, first);
        ch->Pub(0, corekit::MakeArgs(int64_t{2}, first, head->Mp));
      }
      return;
    }
    // Nobody took the login: nobody serves the mount point.
    const char* reply = taken > 0 ? kReplyBadPassword : kReplyBadMountPoint;
    c->Caster().LogLogin(*c, *head, corekit::Trim(reply));
    c->WriteAndReqDis(reply, kReasonAuthError);
    return;
  }
  ntripClientN.fetch_add(1);
  auto rovers = roverChannel();
  if (head->Mp.empty()) {
    std::vector<std::string> lines;
    // Subscribers get the address of a local vector, valid only during this call; it is moved from
    // on the next line, so they must not keep it.
    if (rovers) rovers->Pub(0, corekit::MakeArgs(int64_t{5}, head, &lines));
    // No tag is set on this path, and onClose recognises a source-table request by that.
    c->WriteAndReqDis(buildSourcetable(std::move(lines)), kReasonRequestClose);
    return;
  }
  auto [user, pass, ignored] = head->ExtractBasicAuth();
  auto ch = ex.CheckGetPubChannelAddRef("NC/" + head->Mp);
  auto s = std::make_shared<ClientSessionEx>(user, pass, head->Mp, c, head, ch);
  c->SetTag(corekit::ObjectPtr(s));
  // Without the rover channel, the subscribers of the mount point's own topic decide.
  const int64_t heard = (rovers ? rovers : ch)->Pub(0, corekit::MakeArgs(int64_t{1}, s));
  if (s->GetAuthFlag() == kAuthAccepted) {
    c->Caster().LogLogin(*c, *head, "");
    // The greeting comes before the accepted event (3), so whatever a subscriber posts in answer
    // to that event follows the reply.
    s->Greet(kReplyICY);
    if (rovers) rovers->Pub(0, corekit::MakeArgs(int64_t{3}, s));
    return;
  }
  // Nobody took the login: nobody serves the mount point. The rover hears
  // the same reply as for a wrong password, so that it cannot probe for
  // mount points; the log says which it was.
  c->Caster().LogLogin(*c, *head, corekit::Trim(kReplyUnauthorized) + (heard == 0 ? " (no such mount point)" : ""));
  c->WriteAndReqDis(kReplyUnauthorized, kReasonAuthError);
  if (rovers) rovers->Pub(0, corekit::MakeArgs(int64_t{4}, s, std::string("AuthError")));
}

namespace {

// A listen failure without the time it begins with.
std::string Untimed(const std::string& failure) { return failure.substr(failure.find(']') + 1); }

}  // namespace

void NtripCasterNode::listenFailed(const std::string& failure) {
  // Retried every second: the same failure is logged and told once.
  const std::string what = Untimed(failure);
  {
    std::lock_guard lock(chMu);
    if (what == lastListenFailure) return;
    lastListenFailure = what;
  }
  // The process log holds every plugin's lines: this one names the node's.
  const std::string owner = TrafficOwner();
  utils::AppLogger().ErrTypef("ntripcaster", "%s%s", owner.empty() ? "" : "[" + owner + "]", failure);
  ex.Pub(sputils::kTopicNotify, 0, corekit::MakeArgs(sputils::kMsgFail, corekit::NewError(what)));
}

void NtripCasterNode::AddUser(const std::string& key, const std::string& owner) {
  std::lock_guard lock(usersMu);
  // Sharing is remembered until the node has been unused. Owners a and then b set shared; if b
  // leaves first and a last, the former owner is still the address, since connections that close
  // later may be b's.
  if (users.empty()) shared = false;
  for (const auto& [k, other] : users) shared = shared || other != owner;
  users[key] = owner;
}

void NtripCasterNode::RemoveUser(const std::string& key) {
  std::lock_guard lock(usersMu);
  // Its connections close after the last: they may be any user's.
  if (users.size() == 1 && users.count(key)) formerOwner = shared ? "addr=" + addr : ownerLocked();
  users.erase(key);
}

std::string NtripCasterNode::TrafficOwner() const {
  std::lock_guard lock(usersMu);
  return users.empty() ? formerOwner : ownerLocked();
}

// Compares owners, not keys: two bindings of the same plugin still give that plugin's id.
std::string NtripCasterNode::ownerLocked() const {
  const std::string& first = users.begin()->second;
  for (const auto& [key, owner] : users) {
    if (owner != first) return "addr=" + addr;
  }
  return first;
}

std::string NtripCasterNode::ListenFailure() {
  std::lock_guard lock(chMu);
  // Takes the engine's lk while chMu is held. The opposite order does not arise in the failure
  // hook, which gets its text with lk already released before listenFailed takes chMu.
  const std::string failure = caster ? caster->ListenFailure() : "";
  return failure.empty() ? failure : Untimed(failure);
}

// Matches the connection itself, not just the mount point's name. If A feeds a mount point and B
// is waiting for it or was refused, the entry is A's and B gets null, so neither onTap nor onData
// passes B's blocks on.
ClientSessionExPtr NtripCasterNode::feederSession(const ClientPtr& c) {
  if (c->GetKind() != kKindSource) return nullptr;
  ClientSessionExPtr s = sessionOf(c);
  if (!s) return nullptr;
  std::lock_guard lock(fedMu);
  auto it = fed.find(s->Mp());
  return it != fed.end() && it->second == c ? s : nullptr;
}

void NtripCasterNode::onData(const ClientPtr& c, const corekit::Bytes& bytes) {
  if (ClientSessionExPtr s = feederSession(c)) s->Channel()->Pub(0, corekit::MakeArgs(int64_t{2}, bytes, s->Mp()));
}

bool NtripCasterNode::onTap(const ClientPtr& c, const corekit::Bytes& bytes) {
  ClientSessionExPtr s = feederSession(c);
  return s && tapBlock(s->Mp(), bytes);
}

bool NtripCasterNode::tapBlock(const std::string& mp, const corekit::Bytes& block) {
  std::vector<subpub::ReceiverPtr> mine;
  {
    // No lock is held while the taps run: one may untap.
    std::shared_lock lock(tapMu);
    auto it = taps.find(mp);
    // With no tap there is nothing to hand over; true spares the engine from asking again on the
    // lane.
    if (it == taps.end()) return true;
    for (const auto& [id, r] : it->second) mine.push_back(r);
  }
  // All or none: one tap that may block sends the block to the lane for every tap. Calling only
  // the others here would give them the block a second time when the engine asks again.
  if (!tcpnode::Lane::InLane() &&
      !std::all_of(mine.begin(), mine.end(), [](const subpub::ReceiverPtr& r) { return subpub::OnlyQueues(r->fn); })) {
    return false;
  }
  const corekit::Args args{block};
  for (const subpub::ReceiverPtr& r : mine) r->Deliver(mp, args);
  return true;
}

void NtripCasterNode::Tap(const std::string& id, const std::string& mp, TapFunc fn, std::function<bool()> onlyQueues) {
  subpub::QueuingCallback cb{[fn = std::move(fn)](const std::string&, const std::string&, const corekit::Args& a) {
                               // The reference cast throws on any other type, so tapBlock must put
                               // the block itself first in the arguments.
                               fn(std::any_cast<const corekit::Bytes&>(a[0]));
                               return true;
                             },
                             std::move(onlyQueues)};
  auto r = std::make_shared<subpub::Receiver>(id, std::move(cb));
  subpub::ReceiverPtr old;
  {
    std::unique_lock lock(tapMu);
    // The new tap is in place before the old one is retired, so no block falls between them. After
    // the swap r holds the replaced tap, or null if the id had none.
    std::swap(taps[mp][id], r);
    old = std::move(r);
  }
  // Runs after tapMu is released: a call being waited for may itself tap or untap and would need
  // that lock.
  if (old) retireTap(old);
}

void NtripCasterNode::Untap(const std::string& id, const std::string& mp) {
  subpub::ReceiverPtr old;
  {
    std::unique_lock lock(tapMu);
    auto it = taps.find(mp);
    if (it == taps.end()) return;
    auto t = it->second.find(id);
    if (t == it->second.end()) return;
    old = std::move(t->second);
    it->second.erase(t);
    // An empty entry is removed, so the mount point takes tapBlock's short way out again.
    if (it->second.empty()) taps.erase(it);
  }
  retireTap(old);
}

void NtripCasterNode::retireTap(const subpub::ReceiverPtr& r) {
  // Retired before the wait; the other way round, a new call could begin just after the wait had
  // ended.
  r->Retire();
  r->WaitIdle();
}

void NtripCasterNode::onClose(const ClientPtr& c) {
  ClientSessionExPtr s = sessionOf(c);
  if (!s) {
    // A source-table request; a refused head changes no count.
    if (c->GetKind() == kKindClient) ntripClientN.fetch_sub(1);
    return;
  }
  const std::string reason = c->GetCloseReason();
  if (c->GetKind() == kKindSource) {
    ntripServerN.fetch_sub(1);
    // Safe to call for a refused source, as releaseMount checks who the holder is. It comes before
    // the end is published, so a newcomer waiting in claimMount is woken without waiting for the
    // subscribers.
    releaseMount(c, s->Mp());
    if (s->GetAuthFlag() == kAuthAccepted) s->Channel()->Pub(0, corekit::MakeArgs(int64_t{6}, s, s->Mp(), reason));
  } else {
    ntripClientN.fetch_sub(1);
    auto rovers = roverChannel();
    if (rovers && s->GetAuthFlag() == kAuthAccepted) rovers->Pub(0, corekit::MakeArgs(int64_t{6}, s, reason));
  }
  // Gives back onAccept's reference, after the last publication that may use the channel.
  ex.CheckClosePubChannelDecRef(s->Channel());
}

// Sorting makes the table independent of the order in which subscribers answered. Lines b and a
// give "a\r\nb\r\n"; no lines give an empty body without a stray line break.
std::string NtripCasterNode::buildSourcetable(std::vector<std::string> lines) const {
  std::sort(lines.begin(), lines.end());
  std::string body;
  for (size_t i = 0; i < lines.size(); i++) {
    if (i > 0) body += "\r\n";
    body += lines[i];
  }
  if (!lines.empty()) body += "\r\n";
  return gnss::BuildSourceTableTextWithDate(body, serverCaption);
}

// The ns and nc counts belong to this node, while csAlive counts sessions across the whole
// process, so it may exceed their sum.
std::string NtripCasterNode::StatusText() {
  NtripCasterPtr engine;
  {
    std::lock_guard lock(chMu);
    engine = caster;
  }
  return corekit::Sprintf("addr:%s, ns:%d, nc:%d, csAlive:%d, %s", addr, ntripServerN.load(), ntripClientN.load(),
                          SessionsAlive(), engine ? engine->StatusString() : "尚未启动");
}

std::string NtripCasterNode::ListenAddr() {
  std::lock_guard lock(chMu);
  return caster ? caster->ListenAddr() : "";
}

// The counter is shared by all bases: a first call with "x" gives "x-1" and a following one with
// "y" gives "y-2".
std::string OwnSubscriberId(std::string_view base) {
  static std::atomic<int64_t> made{0};
  return corekit::Sprintf("%s-%d", base, made.fetch_add(1) + 1);
}

std::string CasterNodeKey(std::string_view a) {
  corekit::StrMap m;
  m["addr"] = std::string(a);
  return m.URLFormEncodeKeylst({"addr"});
}

namespace {

corekit::ConnectObjectRefStorage& nodeStorage() {
  // Never destroyed: node references live as long as their users.
  static corekit::ConnectObjectRefStorage& s = *new corekit::ConnectObjectRefStorage([](const std::string& key) {
    // The node has to be owned by a shared_ptr: otherwise weak_from_this in CheckStart would be
    // empty and the engine's hooks would do nothing.
    return std::any(corekit::ObjectPtr(std::make_shared<NtripCasterNode>(key)));
  });
  return s;
}

}  // namespace

// Creating the node does not start it; that takes a CheckStart. The second value is null if the
// stored object is not a caster node.
std::pair<corekit::ObjectInnerRefPtr, NtripCasterNodePtr> CasterNodeRef(std::string_view a) {
  corekit::ObjectInnerRefPtr ref = nodeStorage().CheckGetRef(CasterNodeKey(a));
  std::any obj = ref->GetObject();
  const auto* o = std::any_cast<corekit::ObjectPtr>(&obj);
  return {ref, o ? std::dynamic_pointer_cast<NtripCasterNode>(*o) : nullptr};
}

}  // namespace ntripcaster
