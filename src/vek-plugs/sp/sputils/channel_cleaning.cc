/*
 * Has the default patrol task clean a hub's channels, under an id derived from its owner's so that
 * starting and stopping meet the same entry.
 */
#include "vek-plugs/sp/sputils/channel_cleaning.h"

#include <any>

#include "corekit/tasks/patrol_task.h"

namespace sputils {
namespace {

// Apart from the plugins' own patrol entries, which use their plain ids.
std::string patrolID(const std::string& ownerID) { return "sputils.channels:" + ownerID; }

}  // namespace

corekit::Error StartChannelCleaning(const std::string& ownerID, std::weak_ptr<Subscribe> hub) {
  const std::string id = patrolID(ownerID);
  return tasks::DefaultPatrolTask()->AddTask(id, kChannelCleanInterval,
                                             [id, hub = std::move(hub)](const std::any&, const corekit::Args&) {
                                               // The entry holds the hub weakly, so cleaning never
                                               // prolongs its life beyond a running pass. Once the
                                               // hub is gone, the next pass removes the entry by
                                               // the id it captured.
                                               if (auto h = hub.lock()) {
                                                 h->CleanChannels();
                                               } else {
                                                 tasks::DefaultPatrolTask()->DelTask(id);
                                               }
                                             });
}

void StopChannelCleaning(const std::string& ownerID) { tasks::DefaultPatrolTask()->DelTask(patrolID(ownerID)); }

}  // namespace sputils
