/*
 * Turns a publish on the reload topic into a detached thread per subscribed owner. The owner's
 * address is the key, so removal needs the same pointer as adding.
 */
#include "hux/plg/plgbase/reload_notify.h"

#include <thread>

#include "corekit/catch_panic.h"
#include "corekit/subpub/default_hubs.h"
#include "hux/plg/plgbase/interfaces.h"

namespace plgbase {
namespace {

constexpr const char* kReloadTopic = "/plug/reload";

}  // namespace

void AddSysReloadNotify(const void* owner, std::function<void()> callback) {
  subpub::DefaultSubchannel()->Sub(
      AddressText(owner), kReloadTopic,
      [callback = std::move(callback)](const std::string&, const std::string&, const corekit::Args&) {
        // The thread runs its own copy of the callback, so unsubscribing neither stops nor waits
        // for one already started.
        std::thread([callback] { corekit::DeferCatchPanic(callback); }).detach();
        return true;
      });
}

void DelSysReloadNotify(const void* owner) { subpub::DefaultSubchannel()->Unsub(AddressText(owner), kReloadTopic); }

}  // namespace plgbase
