// Starts threads that keep using one process-wide default and returns from
// main while they run: the exit must not destroy anything they reach. Run
// under the sanitizers, a use after free at exit fails the run.
//
//   quorin_exit_probe <default>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include "corekit/error.h"
#include "corekit/format.h"
#include "corekit/grouptask/group_task.h"
#include "corekit/subpub/default_hubs.h"
#include "corekit/sys_logger.h"
#include "corekit/values.h"
#include "hux/goutils/gnss/raw_obs_pool.h"
#include "hux/goutils/utils/default_workers.h"
#include "hux/goutils/utils/logger.h"
#include "hux/goutils/utils/multi_group_task.h"
#include "hux/goutils/utils/rate_monitor.h"
#include "hux/goutils/utils/subscribe_center.h"
#include "hux/goutils/utils/time_wheel_default.h"
#include "platform/netio/io_pool.h"

namespace {

using Use = std::function<void()>;

// One use of each default, repeated by the probe threads.
const std::map<std::string, Use>& Uses() {
  static const auto* uses = new std::map<std::string, Use>{
      {"workers", [] { (void)utils::DefaultWorkers()->PostTaskFunc(int64_t{1}, [] {}); }},
      {"grouptask", [] { (void)grouptask::DefaultGroupTask()->PostTaskFunc(int64_t{1}, [] {}); }},
      {"timewheel", [] { utils::DefaultTimeWheel()->AddTaskNextSlot(int64_t{1}, [] {}); }},
      // An executor of its own registers with the monitor centre and
      // leaves it again when stopped.
      {"monitor",
       [] {
         auto w = utils::NewMultiGroupTask();
         w->Start();
         (void)w->PostTaskFunc(int64_t{1}, [] {});
         w->Stop();
         (void)utils::DefaultMonitorCenter();
       }},
      {"subscribe", [] { utils::DefaultSubscribeCenter()->DispatchSimple("exit/probe", std::string("x")); }},
      {"subchannel", [] { subpub::DefaultSubchannel()->Pub("exit/probe", 1, corekit::MakeArgs(int64_t{1})); }},
      {"logger", [] { utils::AppLogger().Debugf("exit probe %d", int64_t{1}); }},
      {"syslogger", [] { corekit::SysLogger("exit").VLogPrintf(0, "exit probe %d", corekit::MakeArgs(int64_t{1})); }},
      {"iopool", [] { boost::asio::post(netio::Context(), [] {}); }},
      {"errors",
       [] {
         corekit::Error e = corekit::ErrUnsupported;
         (void)corekit::Sprintf("%v %s", e.Error(), std::string("x"));
       }},
      {"pools",
       [] {
         auto& pool = gnss::DefaultRtcmRawObsSatPool();
         pool.Put(pool.Get());
       }},
  };
  return *uses;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || !Uses().count(argv[1])) {
    std::fprintf(stderr, "usage: quorin_exit_probe <default>; defaults:");
    for (const auto& [name, use] : Uses()) std::fprintf(stderr, " %s", name.c_str());
    std::fprintf(stderr, "\n");
    return 2;
  }
  const Use& use = Uses().at(argv[1]);
  constexpr int kThreads = 4;
  static auto* rounds = new std::atomic<int64_t>[kThreads]();
  for (int i = 0; i < kThreads; i++) {
    std::thread([&use, i] {
      for (;;) {
        use();
        rounds[i].fetch_add(1);
      }
    }).detach();
  }
  // Every thread is inside its loop before main returns.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (int i = 0; i < kThreads; i++) {
    while (rounds[i].load() < 100) {
      if (std::chrono::steady_clock::now() > deadline) {
        std::fprintf(stderr, "%s: thread %d made no progress\n", argv[1], i);
        return 1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  return 0;
}
