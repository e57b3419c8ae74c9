/*
 * Binds a publisher or subscriber to a node object made by the factory and takes it apart again. A
 * reload compares the new text with the current one, unbinds, stores the text and hands the
 * decoded settings on; Bind then creates the object, subscribes and starts it. The mutex mu guards
 * the session id, text, topics, step message and object reference. Calls into the node object are
 * made without holding it. Unbind undoes the steps in reverse and can be called again without
 * effect.
 */
#include "hux/plg/plgbase/subnode_base.h"

#include <atomic>

#include "corekit/factory/factory.h"
#include "corekit/format.h"
#include "corekit/io_errors.h"
#include "corekit/time_text.h"
#include "corekit/values.h"
#include "hux/goutils/utils/secret_text.h"

namespace plgbase {
namespace {

// Each text is a format: the step texts take the current time in "[%s]", the session text a prefix
// and a number, so prefix "x" gives "x-sub-1" for the first subscriber.
struct RoleTexts {
  const char* session;  // with the prefix and the number
  const char* bind;     // step texts of binding: + ":0", ":1", ...
  const char* unbind;   // and of unbinding: + ":0", ":1"
  const char* lacks;    // the operation the role cannot do without
};

const RoleTexts& TextsOf(SubNodeRole role) {
  static const RoleTexts pub{"%s-pub-%d", "[%s]checkPubNode->checkGetObj", "[%s]closePub->ReleaseRef",
                             "%s不支持IPub接口"};
  static const RoleTexts sub{"%s-sub-%d", "[%s]checkSub->AddSession", "[%s]closeSub->DelSession",
                             "%s不支持ISub接口"};
  return role == SubNodeRole::kPub ? pub : sub;
}

// One process-wide session counter per role, each from 1.
int64_t NextSession(SubNodeRole role) {
  static std::atomic<int64_t> pubN{0};
  static std::atomic<int64_t> subN{0};
  return (role == SubNodeRole::kPub ? pubN : subN).fetch_add(1) + 1;
}

std::string Step(const char* base, std::string_view suffix) {
  return corekit::Sprintf(std::string(base) + std::string(suffix), corekit::NowString());
}

// The suffix must hold one "%s" for the error, after the one in base for the time.
std::string Step(const char* base, std::string_view suffix, const corekit::Error& err) {
  return corekit::Sprintf(std::string(base) + std::string(suffix), corekit::NowString(), err.Error());
}

// The reference the factory made and the object's operations; an object
// without what the role needs is refused and its reference released.
std::pair<SubNodeObject, corekit::Error> CreateSubNodeObject(const corekit::StrMap& settings, SubNodeRole role) {
  const std::string name = "subnode." + settings.StringByName("conntype", "");
  auto [made, err] = factory::CreateInstance(name, corekit::MakeArgs(settings));
  if (err) return {{}, err};
  const auto* p = std::any_cast<corekit::ObjectPtr>(&made);
  SubNodeObject o;
  o.ref = p ? std::dynamic_pointer_cast<corekit::ObjectInnerRef>(*p) : nullptr;
  if (!o.ref) return {{}, corekit::Errorf("%s不是corekit.ObjectInnerRef对象", name)};
  std::any inner = o.ref->GetObject();
  if (const auto* q = std::any_cast<corekit::ObjectPtr>(&inner)) o.obj = *q;
  auto* sub = dynamic_cast<subpub::ISub*>(o.obj.get());
  auto* unsub = dynamic_cast<subpub::IUnsub*>(o.obj.get());
  // Set only as a pair, so whatever was subscribed can also be unsubscribed. An object with ISub
  // but no IUnsub is refused for the subscriber role.
  if (sub && unsub) {
    o.sub = sub;
    o.unsub = unsub;
  }
  o.pub = dynamic_cast<subpub::IPub*>(o.obj.get());
  if (role == SubNodeRole::kPub ? !o.pub : !o.sub) {
    // The factory's reference is already held at this point, and the caller gets an empty object
    // that it could not release.
    o.ref->ReleaseRef();
    return {{}, corekit::Errorf(TextsOf(role).lacks, name)};
  }
  return {o, {}};
}

}  // namespace

corekit::StrMap SubNodeSettings(const wrapper::SuperValue& conf) {
  corekit::StrMap m;
  if (!conf || !conf.Val()) return m;
  if (conf.IsObject()) {
    // Decoded before the members are copied, so a member of the object replaces the same key from
    // "url".
    if (wrapper::SuperValue url = conf.ValueByName("url"); url && url.IsString()) m.URLFormDecode(url.String());
    conf.Range([&m](std::string_view key, const wrapper::SuperValue& v) {
      m[std::string(key)] = v.String();
      return true;
    });
  } else if (conf.IsString()) {
    m.URLFormDecode(conf.String());
  }
  return m;
}

SubNodeBase::~SubNodeBase() { Unbind(); }

corekit::Error SubNodeBase::Close() {
  {
    std::lock_guard lock(mu);
    if (sessionid.empty()) return corekit::ErrClosedPipe;
  }
  // Called after the lock above has ended, because Unbind takes mu itself.
  Unbind();
  return {};
}

std::string SubNodeBase::StatusText() const {
  std::lock_guard lock(mu);
  // Masked here because this text is for display; ConfString returns the text unchanged, as the
  // reloads need it for their comparison.
  return corekit::Sprintf("%s, step:%s", utils::MaskSecretText(connstr), stepMsg);
}

std::string SubNodeBase::GetStepMsg() const {
  std::lock_guard lock(mu);
  return stepMsg;
}

std::string SubNodeBase::ConfString() const {
  std::lock_guard lock(mu);
  return connstr;
}

std::string SubNodeBase::GetSubSessionID() const {
  std::lock_guard lock(mu);
  return sessionid;
}

SubNodeObject SubNodeBase::Bound() const {
  std::lock_guard lock(mu);
  return objectRef;
}

void SubNodeBase::SetStep(std::string step) {
  std::lock_guard lock(mu);
  stepMsg = std::move(step);
}

corekit::Error SubNodeBase::ReloadValue(const wrapper::SuperValue& conf, const subpub::SubCallback& cb) {
  if (!conf || !conf.Val()) {
    Unbind();
    return {};
  }
  const std::string text = conf.String();
  // The same text keeps the current binding and its session; cb is not looked at in that case.
  if (text == ConfString()) return {};
  Rebind(text);
  return BindSettings(SubNodeSettings(conf), cb);
}

corekit::Error SubNodeBase::ReloadText(const std::string& text, const subpub::SubCallback& cb) {
  if (text == ConfString()) return {};
  Rebind(text);
  corekit::StrMap settings;
  settings.URLFormDecode(text);
  return BindSettings(settings, cb);
}

void SubNodeBase::Rebind(const std::string& text) {
  Unbind();
  std::lock_guard lock(mu);
  // Stored after Unbind, which clears connstr and would wipe the new text.
  connstr = text;
}

corekit::Error SubNodeBase::Bind(const corekit::StrMap& settings, const subpub::SubCallback& cb,
                                 std::vector<std::string> subTopics) {
  const RoleTexts& texts = TextsOf(role);
  std::string sid;
  {
    std::lock_guard lock(mu);
    // A session id that is still set is kept, so the counter moves on only for a new session.
    if (sessionid.empty()) sessionid = corekit::Sprintf(texts.session, sessionPrefix, NextSession(role));
    sid = sessionid;
    stepMsg = Step(texts.bind, ":0");
  }
  auto [o, err] = CreateSubNodeObject(settings, role);
  if (err) {
    SetStep(Step(texts.bind, ":-1, err:%s", err));
    return err;
  }
  {
    std::lock_guard lock(mu);
    stepMsg = Step(texts.bind, ":1");
    // Stored before subscribing and starting, so Bound and Unbind already see the object during
    // those steps.
    objectRef = o;
  }
  if (cb && o.sub) {
    for (const std::string& t : subTopics) o.sub->Sub(sid, t, cb);
    std::lock_guard lock(mu);
    // Recorded only when subscriptions were made, which means o.unsub is set; Unbind relies on
    // this when it calls unsub without a test.
    topics = std::move(subTopics);
  }
  corekit::Error start = o.ref->CheckStart();
  SetStep(Step(texts.bind, start == corekit::ErrUnsupported ? ":2, checkstart unsupoort!" : ":2"));
  // The result of CheckStart goes to the caller as it is, ErrUnsupported included. The object
  // stays bound even then, and its reference is held until Unbind.
  return start;
}

void SubNodeBase::Unbind() {
  const RoleTexts& texts = TextsOf(role);
  SubNodeObject o;
  std::vector<std::string> subTopics;
  std::string sid;
  {
    std::lock_guard lock(mu);
    // Taking the reference out under the lock lets only one of several callers go on, so it is
    // released once.
    if (!objectRef) return;
    // Cleared first: a Pub from another thread answers -1 from now on.
    o = std::exchange(objectRef, {});
    subTopics = std::exchange(topics, {});
    sid = sessionid;
    stepMsg = Step(texts.unbind, ":0");
  }
  // Topics are dropped in reverse order, and before ReleaseRef, while the reference still holds
  // the object.
  for (auto it = subTopics.rbegin(); it != subTopics.rend(); ++it) o.unsub->Unsub(sid, *it);
  o.ref->ReleaseRef();
  std::lock_guard lock(mu);
  stepMsg = Step(texts.unbind, ":1");
  // Cleared last, since the unsubscribing needs the id; the next Bind then draws a new number.
  sessionid.clear();
  connstr.clear();
}

}  // namespace plgbase
