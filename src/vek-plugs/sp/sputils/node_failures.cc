#include "vek-plugs/sp/sputils/node_failures.h"

#include <chrono>
#include <map>
#include <mutex>
#include <utility>

#include "corekit/clock.h"
#include "corekit/format.h"
#include "corekit/grouptask/group_task.h"
#include "corekit/immortal.h"
#include "hux/plg/plgbase/conf_keys.h"
#include "hux/plg/plgbase/registry.h"
#include "vek-plugs/sp/sputils/sp_object.h"

namespace sputils {
namespace {

constexpr auto kRepeatQuiet = std::chrono::minutes(1);

// The last text heard per owner, and when.
struct LastNoted {
  std::mutex mu;
  std::map<std::string, std::pair<std::string, corekit::SteadyTime>> byOwner;  // guarded by mu
};

bool Fresh(const std::string& owner, const std::string& text) {
  static LastNoted& last = corekit::Immortal<LastNoted>();
  const corekit::SteadyTime now = corekit::SteadyNow();
  std::lock_guard lock(last.mu);
  if (!last.byOwner.contains(owner)) {
    // Owners come and go with plugins: what is past its window is forgotten.
    std::erase_if(last.byOwner, [&](const auto& kv) { return now - kv.second.second >= kRepeatQuiet; });
  }
  auto [it, added] = last.byOwner.try_emplace(owner, text, now);
  if (added) return true;
  const bool repeat = it->second.first == text && now - it->second.second < kRepeatQuiet;
  // A repeat keeps the window open: a listener retrying forever is told once.
  it->second = {text, now};
  return !repeat;
}

const corekit::Error* FailureOf(const corekit::Args& args) {
  if (args.empty()) return nullptr;
  // A dial or a login refused fails the object as much as an operation.
  const auto* code = std::any_cast<int64_t>(&args[0]);
  if (!code || (*code != kMsgFail && *code != kMsgConnectFail)) return nullptr;
  for (size_t i = 1; i < args.size(); i++) {
    if (const auto* err = std::any_cast<corekit::Error>(&args[i]); err && *err) return err;
  }
  return nullptr;
}

}  // namespace

void NoteNodeFailure(const std::string& owner, const std::string& conntype, const corekit::Args& args) {
  const corekit::Error* err = FailureOf(args);
  if (!err) return;
  // Dropped here, not in the task: a thousand rovers' handles on one
  // failing upstream post one task, not a thousand.
  std::string what = err->Error();
  // The registry's lookups never wait; the plugin's own page may.
  corekit::ObjectPtr plug = plgbase::FindPlug(owner);
  if (!plug || !Fresh(owner, what)) return;
  // One group: the notes keep their order.
  grouptask::DefaultGroupTask()->PostTaskFunc(std::string("sp-node-failures"), [plug, owner, conntype, what] {
    if (auto page = plgbase::PlugMessagePage(plug)) page->LogMsg("[%s]%s:%s", owner, conntype, what);
  });
}

std::string WatchNodeFailures(subpub::ISub& obj, const std::string& id, const std::string& owner,
                              const std::string& conntype) {
  std::string watch = id + "-failures";
  obj.Sub(watch, kTopicNotify, [owner, conntype](const std::string&, const std::string&, const corekit::Args& args) {
    NoteNodeFailure(owner, conntype, args);
    return false;  // heard, not taken: the owner's own callback may take it
  });
  return watch;
}

}  // namespace sputils
