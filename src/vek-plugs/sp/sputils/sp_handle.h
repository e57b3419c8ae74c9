// SpHandle: what the base subscriber and publisher handles share. A handle
// binds its owner to one shared stream object ("sp."+conntype, made by
// CheckCreateSPObjRef) under a session id "<prefix>-sub-<n>" or
// "<prefix>-pub-<n>" (one process-wide counter per kind, from 1), and
// rebinds only when the configuration text (every key ascending, "k=v"
// joined by ";") changes. The time-stamped text of its last binding step
// is shown on status pages, with the value of "pass" masked. Whatever
// the object's type and the role, the handle hears the object's failures
// from before its start and notes them on its owner's message page
// (node_failures.h), and tells an object that names its users
// (UserListener) the owner. Keys of its text that no reader takes are
// named for the owner: in the owner's load, or once each when it binds on
// its own later.
//
// Thread-safe. Reloads and Close run one at a time. The binding is an
// immutable record swapped as a whole, so Pub, ExecuteAction and the
// status texts never wait for a reload, and no lock of the handle is held
// while the object runs: a callback of the object may use the handle,
// also while a reload waits for that callback to end.
#pragma once

#include <any>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corekit/args.h"
#include "corekit/error.h"
#include "corekit/object.h"
#include "corekit/object_inner_ref.h"
#include "corekit/strmap.h"
#include "corekit/subpub/subpub.h"
#include "hux/MyProj/wrapper/super_value.h"

namespace sputils {

// The bound object and what the handle uses of it; never changed once
// published.
struct SpBound {
  corekit::ObjectInnerRefPtr ref;
  corekit::ObjectPtr obj;
  subpub::ISub* sub = nullptr;  // set together with unsub
  subpub::IUnsub* unsub = nullptr;
  subpub::IPub* pub = nullptr;
  subpub::IQueuingPub* queuingPub = nullptr;  // the same object, when it can tell
  // Publisher handles: the topic parts and the object's publish option.
  std::string topic, prefix, suffix;
  std::any pubArg;
};

class SpHandle {
 public:
  SpHandle(const SpHandle&) = delete;
  SpHandle& operator=(const SpHandle&) = delete;

  // The value as SV2ConfMap reads it into an empty map (none: empty).
  corekit::Error ReloadConf(const wrapper::SuperValue& conf, const subpub::SubCallback& cb);
  // A URL-form text.
  corekit::Error ReloadConfString(const std::string& text, const subpub::SubCallback& cb);
  // Binds, rebinds or unbinds with the map (the role says how).
  virtual corekit::Error ReloadConfMap(const corekit::StrMap& conf, const subpub::SubCallback& cb) = 0;

  // Unbinds; the closed-pipe error when the handle has no session id.
  corekit::Error Close();
  // Bound: the object's status for args ("" when it has none); else
  // "<configuration>, step:<last step>".
  std::string GetStatus(const corekit::Args& args) const;
  // The object's own status when bound and not empty, else as unbound.
  std::string StatusText() const;
  // (none, "invalid object") while unbound.
  std::pair<std::any, corekit::Error> ExecuteAction(int64_t code, const corekit::Args& args) const;
  // The configuration text unmasked, for comparison.
  std::string ConfString() const;
  std::string GetSessionID() const;
  std::string GetStepMsg() const;

 protected:
  enum class Role { kSub, kPub };
  // owner: the id of the plugin whose page shows the object's failures;
  // empty: the prefix.
  SpHandle(std::string prefix, Role role, std::string owner)
      : prefix(std::move(prefix)), owner(owner.empty() ? this->prefix : std::move(owner)), role(role) {}
  virtual ~SpHandle();

  // Under the reload lock: an unchanged text does nothing; otherwise
  // unbinds, stores the text and binds. After a bind that succeeded, the
  // keys of the text that neither the handle nor a node of the type read
  // (in this bind or an earlier one) nor the type's connection key takes
  // are named as unknown settings of the load running on the thread,
  // under "sp.<conntype>".
  corekit::Error Reload(const corekit::StrMap& conf, const subpub::SubCallback& cb);
  // The role's binding steps.
  virtual corekit::Error Bind(const corekit::StrMap& conf, const subpub::SubCallback& cb) = 0;
  // Nothing while unbound; else unsubscribes the recorded topics, releases
  // the reference and clears the session id and configuration text.
  void Unbind();

  // The first binding steps: takes a session id (from the role's counter)
  // when there is none, then creates the object; the steps ":0" and ":1",
  // or ":-1, err:<error>" and the error.
  std::pair<std::shared_ptr<SpBound>, corekit::Error> Create(const corekit::StrMap& conf);
  // The step "[<now>]" + the role's step base + suffix.
  void Step(std::string_view suffix);
  // Subscribes cb on the object under the session id and records the
  // topics for Unbind.
  void Subscribe(const SpBound& b, const std::vector<std::string>& topics, const subpub::SubCallback& cb);
  // Before the object starts: its failures to the owner's page
  // (WatchNodeFailures, recorded for Unbind).
  void WatchFailures(const SpBound& b, const corekit::StrMap& conf);
  void Publish(std::shared_ptr<const SpBound> b) { bound.store(std::move(b)); }
  std::shared_ptr<const SpBound> Bound() const { return bound.load(); }

  // The "evt" setting as the handles read it: 1 unless a number other than 1.
  static bool EventsWanted(const corekit::StrMap& conf);

  std::mutex reloadMu;  // held by Reload and Close for their whole run

 private:
  const std::string prefix;
  const std::string owner;
  const Role role;
  std::atomic<std::shared_ptr<const SpBound>> bound;
  mutable std::mutex mu;            // never held while the object runs
  std::string sessionid;            // guarded by mu
  std::string connstr;              // guarded by mu
  std::string maskedConnstr;        // guarded by mu
  std::string stepMsg;              // guarded by mu
  std::vector<std::pair<std::string, std::string>> topics;  // guarded by mu: (subscriber id, topic)
};

}  // namespace sputils
