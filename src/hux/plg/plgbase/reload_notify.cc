#include "hux/plg/plgbase/reload_notify.h"

#include <cstdio>
#include <thread>

#include "corekit/catch_panic.h"
#include "corekit/subpub/default_hubs.h"

namespace plgbase {
namespace {

constexpr const char* kReloadTopic = "/plug/reload";

std::string OwnerID(const void* owner) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%p", owner);
  return buf;
}

}  // namespace

void AddSysReloadNotify(const void* owner, std::function<void()> callback) {
  subpub::DefaultSubchannel()->Sub(
      OwnerID(owner), kReloadTopic,
      [callback = std::move(callback)](const std::string&, const std::string&, const corekit::Args&) {
        std::thread([callback] { corekit::DeferCatchPanic(callback); }).detach();
        return true;
      });
}

void DelSysReloadNotify(const void* owner) { subpub::DefaultSubchannel()->Unsub(OwnerID(owner), kReloadTopic); }

}  // namespace plgbase
