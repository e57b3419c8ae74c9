// Cron: runs functions at the times of cron expressions (cron_exp.h).
//
// Each Cron owns a timing wheel of its own (250 ms tick); its due runs are
// posted to the core keyed task groups under the Cron as key, so all
// schedules of one Cron run one at a time, in order, and a long function
// delays the others. A schedule re-arms itself before each run, and also
// after a post the task groups refused (that run is lost, not the
// schedule). Thread-safe.
#pragma once

#include <any>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "corekit/error.h"
#include "corekit/object.h"
#include "corekit/time.h"
#include "hux/goutils/utils/cron_exp.h"
#include "hux/goutils/utils/time_wheel.h"

namespace utils {

class Cron;

// One expression bound to one function.
class CronSchedule : public corekit::Object, public std::enable_shared_from_this<CronSchedule> {
 public:
  // The schedule never runs again; a run already posted does nothing.
  void Stop();
  // The next due time, whole seconds; the zero time before the first arming.
  corekit::Time GetNextTime() const;
  std::string GetExp() const { return exp.text; }

 private:
  friend class Cron;
  // Arms the first matching second at or after now + delay + one tick.
  void insertNext(corekit::Duration delay);
  // The due run, on the Cron's task group.
  void onRun();
  std::shared_ptr<corekit::Object> self();

  std::atomic<bool> terminated{false};
  mutable std::mutex mu_;
  std::weak_ptr<Cron> cron;  // guarded by mu_; cleared by Stop
  corekit::Time nextT;       // guarded by mu_
  std::function<void()> taskfn;
  CronExp exp;
  std::function<corekit::Time()> getTimeFunc;
};

class Cron : public corekit::Object, public std::enable_shared_from_this<Cron> {
 public:
  // Hands one due run to whatever runs the Cron's tasks, keyed by the Cron.
  using PostFunc = std::function<corekit::Error(const std::any& key, std::function<void()> run)>;

  // Use NewCron.
  Cron(std::shared_ptr<TimeWheel> wheel, PostFunc post);
  // Stops the wheel.
  ~Cron() override;
  Cron(const Cron&) = delete;
  Cron& operator=(const Cron&) = delete;

  // A schedule in local time, armed unless the expression has an error
  // (then it comes back unarmed with the error).
  std::pair<std::shared_ptr<CronSchedule>, corekit::Error> AddSchedule(std::string_view expression,
                                                                       std::function<void()> fn);
  // The same in UTC.
  std::pair<std::shared_ptr<CronSchedule>, corekit::Error> AddScheduleUtc(std::string_view expression,
                                                                          std::function<void()> fn);
  // Stops the wheel and joins its thread; schedules are not armed any more.
  void Stop();
  std::string StatusString() const { return std::string(); }

 private:
  friend class CronSchedule;
  friend std::shared_ptr<Cron> NewCronEx(std::shared_ptr<TimeWheel> wheel, PostFunc post);
  std::pair<std::shared_ptr<CronSchedule>, corekit::Error> addSchedule(std::string_view expression,
                                                                       std::function<void()> fn, bool utc);
  void execTask(const TWTaskRecPtr& task);

  const std::shared_ptr<TimeWheel> tw;
  const PostFunc post_;
  // The task-group key standing for this Cron: the groups keep their keys
  // for a while, and must not keep the Cron (and its wheel thread) alive.
  const std::shared_ptr<corekit::Object> groupKey_;
  std::mutex threadMu_;
  std::thread thread_;  // guarded by threadMu_: runs the wheel
};

// A started Cron: a 250 ms wheel whose runs go to grouptask::DefaultGroupTask.
std::shared_ptr<Cron> NewCron();
// A started Cron on the given wheel (not yet started) whose runs go through
// post. For tests (a hand-driven wheel, runs on the wheel thread).
std::shared_ptr<Cron> NewCronEx(std::shared_ptr<TimeWheel> wheel, Cron::PostFunc post);

// The process-wide Cron, made on first use and never stopped.
bool CheckDefaultCron();
// Raises corekit::Panic "defaultCron创建失败!!!" when it cannot be had.
std::shared_ptr<Cron> DefaultCron();

}  // namespace utils
