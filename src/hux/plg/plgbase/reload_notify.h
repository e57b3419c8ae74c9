// Reload notices: the control plugin publishes "/plug/reload" on the
// process exact-topic hub; each subscribed owner's callback then runs on a
// thread of its own (under the failure catcher), and the publisher does
// not wait for it. Thread-safe; the owner guards its own state.
#pragma once

#include <functional>
#include <string>

namespace plgbase {

// One subscription per owner, named by the owner's address ("%p"); a
// second call replaces the callback.
void AddSysReloadNotify(const void* owner, std::function<void()> callback);
void DelSysReloadNotify(const void* owner);

}  // namespace plgbase
