/*
 * Ties the patrol timer to the keyed task groups: each tick posts the job and leaves its running
 * to the group.
 */
#include "vek-plugs/sp/ntrip/periodic_job.h"

#include <any>
#include <utility>

#include "corekit/grouptask/group_task.h"
#include "corekit/tasks/patrol_task.h"

namespace ntrip {

bool PostJob(const std::string& key, std::function<void()> job) {
  return !grouptask::DefaultGroupTask()->PostTaskFunc(key, std::move(job));
}

void AddPeriodicJob(const std::string& id, corekit::Duration every, const std::string& key,
                    std::function<void()> job) {
  tasks::DefaultPatrolTask()->AddTask(id, every, [key, job = std::move(job)](const std::any&, const corekit::Args&) {
    // A refused post is dropped; the next period posts again, from a copy of job.
    PostJob(key, job);
  });
}

void DelPeriodicJob(const std::string& id) { tasks::DefaultPatrolTask()->DelTask(id); }

}  // namespace ntrip
