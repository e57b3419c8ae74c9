#include "corekit/multilog/multi_file.h"

#include "corekit/grouptask/group_task.h"
#include "corekit/io_errors.h"
#include "corekit/tasks/patrol_task.h"

namespace multilog {

void WaitGroup::Add(int64_t n) {
  std::lock_guard lk(mu_);
  n_ += n;
  if (n_ <= 0) cv_.notify_all();
}

void WaitGroup::Wait() {
  std::unique_lock lk(mu_);
  cv_.wait(lk, [&] { return n_ <= 0; });
}

corekit::Error SingleCacheFileWriter::Close() {
  int32_t open = 0;
  if (!closedflag.compare_exchange_strong(open, 1)) return corekit::ErrClosedPipe;
  closeWg.Wait();
  tasks::DefaultPatrolTask()->DelTask(sessionid);
  grouptask::DefaultGroupTask()->RemoveFixedGroupChannel(sessionid);
  if (cachefile) cachefile->Close();
  return {};
}

void MultiFile::Close() {
  std::unique_lock wl(lk);
  for (auto it = lstMap.begin(); it != lstMap.end(); it = lstMap.erase(it)) it->second->Close();
}

MultiFile& DefaultMultiFile() {
  static auto* registry = new MultiFile;
  return *registry;
}

}  // namespace multilog
