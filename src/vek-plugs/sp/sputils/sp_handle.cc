/*
 * Carries a handle from one binding to the next: a reload turns the map into text, compares it
 * with the stored text, takes the old binding down and calls the role's Bind. Bind has to call
 * Create before it subscribes, because Create assigns the session id under which the topics are
 * recorded. Unbind later works from that record alone. Locks nest in one order, reloadMu outside
 * and mu inside, and mu covers only short copies of the texts and topics. The session counters and
 * the keys read per node type are shared by all handles of the process.
 */
#include "vek-plugs/sp/sputils/sp_handle.h"

#include <algorithm>
#include <map>
#include <set>

#include "corekit/capabilities.h"
#include "corekit/format.h"
#include "corekit/io_errors.h"
#include "corekit/strmap_reads.h"
#include "corekit/time_text.h"
#include "hux/plg/plgbase/conf_keys.h"
#include "hux/plg/plgbase/settings_decl.h"
#include "vek-plugs/sp/sputils/conf_map.h"
#include "vek-plugs/sp/sputils/node_failures.h"
#include "vek-plugs/sp/sputils/sp_object.h"

namespace sputils {
namespace {

struct RoleTexts {
  const char* session;  // with the prefix and the number
  const char* bind;     // base of the binding steps
  const char* unbind;   // base of the unbinding steps
};

const RoleTexts& TextsOf(bool pub) {
  static const RoleTexts pubTexts{"%s-pub-%d", "[%s]checkPubNode->checkGetObj", "[%s]closePub->ReleaseRef"};
  static const RoleTexts subTexts{"%s-sub-%d", "[%s]checkSub->AddSession", "[%s]closeSub->DelSession"};
  return pub ? pubTexts : subTexts;
}

// Each role counts on its own, and fetch_add returns the value before the addition, so the first
// subscriber gets 1, as in "p1-sub-1".
int64_t NextSessionNumber(bool pub) {
  static std::atomic<int32_t> pubN{0};
  static std::atomic<int32_t> subN{0};
  return (pub ? pubN : subN).fetch_add(1) + 1;
}

// The keys the nodes of each type read in their binds so far: a shared node
// is built once, so a later bind of it reads less.
struct ReadByType {
  std::mutex mu;
  std::map<std::string, std::set<std::string>> keys;  // guarded by mu
};

ReadByType& NodeReads() {
  static ReadByType* r = new ReadByType();  // outlives handles closed at exit
  return *r;
}

// The keys of conf that neither this bind, an earlier bind of the type, the
// handles nor the type's connection key took.
std::vector<std::string> UnreadKeys(const corekit::StrMap& conf, const std::vector<std::string>& read) {
  const std::string type = "sp." + conf.StringByName("conntype", "");
  ReadByType& r = NodeReads();
  std::lock_guard lock(r.mu);
  std::set<std::string>& known = r.keys[type];
  // The keys of this bind join the set before the check, and they stay for later binds of the
  // type, which may find the node already built and read less.
  known.insert(read.begin(), read.end());
  std::vector<std::string> unread;
  for (const auto& [k, v] : conf) {
    if (!known.contains(k) && !plgbase::ConnTextKey(k) && !TypeTakesKey(type, k)) unread.push_back(k);
  }
  std::sort(unread.begin(), unread.end());
  return unread;
}

// This text is the identity of a configuration. "topic=t1&conntype=testnode" and the same pairs
// swapped both give "conntype=testnode;topic=t1".
std::string ConfText(const corekit::StrMap& conf) { return conf.Encode("=", ";"); }

// Takes the map by value, so masking leaves the caller's map intact for the bind that follows.
std::string MaskedConfText(corekit::StrMap conf) {
  if (auto it = conf.find("pass"); it != conf.end()) it->second = "****";
  return ConfText(conf);
}

}  // namespace

// By now the derived part is gone, so the cleanup relies on Unbind being non-virtual and using
// only members of this class.
SpHandle::~SpHandle() { Unbind(); }

corekit::Error SpHandle::ReloadConf(const wrapper::SuperValue& conf, const subpub::SubCallback& cb) {
  return ReloadConfMap(SV2ConfMap(conf), cb);
}

corekit::Error SpHandle::ReloadConfString(const std::string& text, const subpub::SubCallback& cb) {
  corekit::StrMap conf;
  conf.URLFormDecode(text);
  return ReloadConfMap(conf, cb);
}

bool SpHandle::EventsWanted(const corekit::StrMap& conf) { return conf.IntByName("evt", 1) == 1; }

// A callback of the bound object must not call this: a reload may hold reloadMu while it waits for
// that same callback, and neither would end.
corekit::Error SpHandle::Close() {
  std::lock_guard reload(reloadMu);
  if (GetSessionID().empty()) return corekit::ErrClosedPipe;
  Unbind();
  return {};
}

// The local copy keeps the record alive during the call even if a reload swaps the binding
// meanwhile. An empty status from the object is returned as it is, unlike in StatusText.
std::string SpHandle::GetStatus(const corekit::Args& args) const {
  if (auto b = Bound()) return b->ref->GetStatus(args);
  std::lock_guard lock(mu);
  return corekit::Sprintf("%s, step:%s", maskedConnstr, stepMsg);
}

std::string SpHandle::StatusText() const {
  if (auto b = Bound()) {
    std::string st = b->ref->GetStatus({});
    if (!st.empty()) return st;
  }
  std::lock_guard lock(mu);
  return corekit::Sprintf("%s, step:%s", maskedConnstr, stepMsg);
}

std::pair<std::any, corekit::Error> SpHandle::ExecuteAction(int64_t code, const corekit::Args& args) const {
  auto b = Bound();
  if (!b) return {std::any(), corekit::NewError("invalid object")};
  return b->ref->ExecuteAction(code, args);
}

std::string SpHandle::ConfString() const {
  std::lock_guard lock(mu);
  return connstr;
}

std::string SpHandle::GetSessionID() const {
  std::lock_guard lock(mu);
  return sessionid;
}

std::string SpHandle::GetStepMsg() const {
  std::lock_guard lock(mu);
  return stepMsg;
}

// The caller must hold reloadMu, as the comparison and the rebinding have to be one step for other
// reloads.
corekit::Error SpHandle::Reload(const corekit::StrMap& conf, const subpub::SubCallback& cb) {
  const std::string text = ConfText(conf);
  // After a failed bind the text stays stored, so repeating it returns no error and does nothing.
  // An unbound handle with no stored text treats an empty map as unchanged too.
  if (text == ConfString()) return {};
  Unbind();
  {
    // Must follow Unbind, which clears both texts when it takes a binding down.
    std::lock_guard lock(mu);
    connstr = text;
    maskedConnstr = MaskedConfText(conf);
  }
  corekit::Error err;
  std::vector<std::string> read;
  {
    // Collects the keys read while it is in scope, so it encloses Bind and is asked before the
    // block ends.
    corekit::StrMapReads reads;
    err = Bind(conf, cb);
    read = reads.Keys();
  }
  // A bind that failed may have stopped before reading the rest.
  if (!err) plgbase::NameUnknownKeysOf(owner, "sp." + conf.StringByName("conntype", ""), UnreadKeys(conf, read));
  return err;
}

void SpHandle::Step(std::string_view suffix) {
  std::string step = corekit::Sprintf(TextsOf(role == Role::kPub).bind, corekit::NowString());
  step += suffix;
  std::lock_guard lock(mu);
  stepMsg = std::move(step);
}

std::pair<std::shared_ptr<SpBound>, corekit::Error> SpHandle::Create(const corekit::StrMap& conf) {
  {
    std::lock_guard lock(mu);
    // An id left by a failed attempt is used again, because Unbind clears it only when something
    // was bound.
    if (sessionid.empty()) {
      const bool pub = role == Role::kPub;
      sessionid = corekit::Sprintf(TextsOf(pub).session, prefix, NextSessionNumber(pub));
    }
  }
  Step(":0");
  auto [ref, err] = CheckCreateSPObjRef(conf);
  if (err) {
    Step(":-1, err:" + err.Error());
    return {nullptr, err};
  }
  Step(":1");
  auto b = std::make_shared<SpBound>();
  b->ref = ref;
  std::any inner = ref->GetObject();
  // If the reference holds something else, obj stays null; each dynamic_cast below then yields
  // null and the binding has no capabilities.
  if (const auto* p = std::any_cast<corekit::ObjectPtr>(&inner)) b->obj = *p;
  auto* sub = dynamic_cast<subpub::ISub*>(b->obj.get());
  auto* unsub = dynamic_cast<subpub::IUnsub*>(b->obj.get());
  // Both or neither: a subscription that cannot be withdrawn would outlive the handle.
  if (sub && unsub) {
    b->sub = sub;
    b->unsub = unsub;
  }
  b->pub = dynamic_cast<subpub::IPub*>(b->obj.get());
  b->queuingPub = dynamic_cast<subpub::IQueuingPub*>(b->obj.get());
  if (auto* users = dynamic_cast<UserListener*>(b->obj.get())) users->UserBound(GetSessionID(), owner);
  return {b, {}};
}

// Does nothing without a callback, so a handle reloaded with nullptr still binds its object. Sub
// runs without mu held, and the topics are recorded afterwards.
void SpHandle::Subscribe(const SpBound& b, const std::vector<std::string>& subTopics, const subpub::SubCallback& cb) {
  if (!b.sub || !cb) return;
  const std::string sid = GetSessionID();
  for (const std::string& t : subTopics) b.sub->Sub(sid, t, cb);
  std::lock_guard lock(mu);
  for (const std::string& t : subTopics) topics.emplace_back(sid, t);
}

void SpHandle::WatchFailures(const SpBound& b, const corekit::StrMap& conf) {
  if (!b.sub) return;
  // The watch has a subscriber id of its own, recorded next to the session's topics so that Unbind
  // withdraws it in the same loop. It is set up even when the handle has no callback.
  std::string id = WatchNodeFailures(*b.sub, GetSessionID(), owner, conf.StringByName("conntype", ""));
  std::lock_guard lock(mu);
  topics.emplace_back(std::move(id), kTopicNotify);
}

void SpHandle::Unbind() {
  // Taken out first: Pub answers -1 from here on.
  std::shared_ptr<const SpBound> b = bound.exchange(nullptr);
  if (!b) return;
  const RoleTexts& texts = TextsOf(role == Role::kPub);
  std::vector<std::pair<std::string, std::string>> subTopics;
  std::string sid;
  {
    std::lock_guard lock(mu);
    subTopics = std::exchange(topics, {});
    sid = sessionid;
    stepMsg = corekit::Sprintf(texts.unbind, corekit::NowString()) + ":0";
  }
  // Outside every lock of the handle: Unsub waits for the object's
  // callbacks under way, which may use the handle.
  if (b->unsub) {
    for (const auto& [id, t] : subTopics) b->unsub->Unsub(id, t);
  }
  // Comes before ReleaseRef, which may close the object if this was its last user. The id was
  // copied above, since the member is cleared at the end.
  if (auto* users = dynamic_cast<UserListener*>(b->obj.get())) users->UserGone(sid);
  b->ref->ReleaseRef();
  std::lock_guard lock(mu);
  stepMsg = corekit::Sprintf(texts.unbind, corekit::NowString()) + ":1";
  sessionid.clear();
  // With the text gone, reloading the same configuration after a Close binds again instead of
  // counting as unchanged.
  connstr.clear();
  maskedConnstr.clear();
}

}  // namespace sputils
