#include "hux/plg/plgutils/patrol_work.h"

#include <any>

#include "corekit/tasks/patrol_task.h"
#include "hux/goutils/utils/default_workers.h"
#include "hux/goutils/utils/multi_group_task.h"

namespace plgutils {

bool PostWork(const std::string& id, std::function<void()> work) {
  return !utils::DefaultWorkers()->PostTaskFunc(std::any(id), std::move(work));
}

void AddPatrolWork(const std::string& id, corekit::Duration every, std::function<void()> work) {
  tasks::DefaultPatrolTask()->AddTask(id, every, [id, work = std::move(work)](const std::any&, const corekit::Args&) {
    PostWork(id, work);
  });
}

void DelPatrolWork(const std::string& id) { tasks::DefaultPatrolTask()->DelTask(id); }

}  // namespace plgutils
