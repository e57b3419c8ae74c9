// What the base publisher and subscriber nodes share: the settings of a
// node configuration, the shared "subnode." object reached through a
// counted reference, the session id, and the time-stamped step texts of
// binding and unbinding shown on status pages.
//
// A "subnode." object is made by the factory under "subnode." + the
// setting "conntype", with the settings map as its one argument, and comes
// as a corekit::ObjectInnerRef. A publisher's object offers Pub and may
// offer Sub/Unsub (for its events "evt-pub" and "evt"); a subscriber's
// offers Sub/Unsub ("evt-sub", "evt" and the data topic). Either may offer
// CheckStart, called once after binding.
//
// The owner configures, unbinds and closes a node one call at a time; the
// status texts and the publisher's Pub may be read or called from any
// thread meanwhile (state under a short lock, never held while the object
// runs).
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "corekit/error.h"
#include "corekit/object.h"
#include "corekit/object_inner_ref.h"
#include "corekit/strmap.h"
#include "corekit/subpub/subpub.h"
#include "hux/MyProj/wrapper/super_value.h"

namespace plgbase {

// An object: its "url" (a non-empty text) decoded as URL-form text, then
// every member as its text over those entries; a text: decoded as URL-form
// text; anything else: empty.
corekit::StrMap SubNodeSettings(const wrapper::SuperValue& conf);

// The object a node is bound to, while it holds the reference.
struct SubNodeObject {
  corekit::ObjectInnerRefPtr ref;
  corekit::ObjectPtr obj;  // the object inside the reference
  subpub::ISub* sub = nullptr;  // set together with unsub
  subpub::IUnsub* unsub = nullptr;
  subpub::IPub* pub = nullptr;

  explicit operator bool() const { return ref != nullptr; }
};

enum class SubNodeRole { kPub, kSub };

class SubNodeBase {
 public:
  SubNodeBase(const SubNodeBase&) = delete;
  SubNodeBase& operator=(const SubNodeBase&) = delete;

  // Without a session id (no binding attempted since the last unbinding)
  // the closed-pipe error; otherwise unbinds.
  corekit::Error Close();
  // "%s, step:%s": the configuration text and the last step.
  std::string StatusText() const;
  std::string GetStepMsg() const;
  std::string ConfString() const;
  std::string GetSubSessionID() const;

 protected:
  SubNodeBase(std::string prefix, SubNodeRole role) : sessionPrefix(std::move(prefix)), role(role) {}
  virtual ~SubNodeBase();

  // No value unbinds; a text equal to the current configuration text does
  // nothing; otherwise unbinds, stores the text and binds with the
  // settings. The binding's result.
  corekit::Error ReloadValue(const wrapper::SuperValue& conf, const subpub::SubCallback& cb);
  // The same for a URL-form text.
  corekit::Error ReloadText(const std::string& text, const subpub::SubCallback& cb);
  // The role's binding with the settings.
  virtual corekit::Error BindSettings(const corekit::StrMap& settings, const subpub::SubCallback& cb) = 0;
  // Takes a session id when there is none, creates the object, subscribes
  // cb to the topics (when cb is given and the object offers Sub/Unsub)
  // and starts it; the start's error, "unsupported" included.
  corekit::Error Bind(const corekit::StrMap& settings, const subpub::SubCallback& cb,
                      std::vector<std::string> topics);
  // Nothing while no reference is held; else unsubscribes, releases the
  // reference once and clears the session id and configuration text.
  void Unbind();
  // The bound object (empty while unbound).
  SubNodeObject Bound() const;

  mutable std::mutex mu;

 private:
  void SetStep(std::string step);
  void Rebind(const std::string& text);

  const std::string sessionPrefix;
  const SubNodeRole role;
  std::string sessionid;            // guarded by mu
  std::string connstr;              // guarded by mu
  std::string stepMsg;              // guarded by mu
  SubNodeObject objectRef;          // guarded by mu
  std::vector<std::string> topics;  // guarded by mu: subscribed with the session id
};

}  // namespace plgbase
