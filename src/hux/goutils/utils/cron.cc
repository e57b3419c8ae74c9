/*
 * Turns cron expressions into timed function calls on a timing wheel. addSchedule parses the text
 * and insertNext puts the next due time on the wheel; when it comes, execTask posts the run, and
 * onRun then re-arms the schedule and calls the function. A schedule and the wheel's callback both
 * refer to the Cron weakly, while tasks on the wheel hold their schedule. mu_ guards just the back
 * reference and the next due time, and is released before the wheel is called.
 */
#include "hux/goutils/utils/cron.h"

#include <algorithm>

#include "corekit/catch_panic.h"
#include "corekit/clock.h"
#include "corekit/grouptask/group_task.h"
#include "hux/goutils/utils/panic_handler.h"

namespace utils {

using corekit::Duration;
using corekit::Time;

// ---- schedules ----

std::shared_ptr<corekit::Object> CronSchedule::self() { return shared_from_this(); }

Time CronSchedule::GetNextTime() const {
  std::lock_guard lock(mu_);
  return nextT;
}

void CronSchedule::insertNext(Duration delay) {
  std::shared_ptr<Cron> owner;
  {
    std::lock_guard lock(mu_);
    owner = cron.lock();
  }
  if (!owner) return;
  const Duration tick = owner->tw->RollTime();
  // With a 250 ms tick and a delay of 1 s, 12:00:00.100 gives 12:00:01.350, so 12:00:02 is the
  // earliest second that can match.
  Time base = getTimeFunc().Add(std::max<Duration>(delay, 0) + tick);
  Time next = exp.GetNextTime(base).Truncate(tick);
  {
    std::lock_guard lock(mu_);
    nextT = next.Truncate(corekit::Second);
  }
  auto me = shared_from_this();
  // nextT is stored before this, since onRun compares with it. The id is self(), a shared_ptr to
  // corekit::Object: the exact type that execTask casts back to and that Stop removes by.
  owner->tw->AddTaskNextTime(self(), [me] { me->onRun(); }, next);
}

void CronSchedule::onRun() {
  if (terminated.load()) return;
  if (!getTimeFunc().Before(GetNextTime())) {
    // Armed before the call, so a long or throwing taskfn does not cost the schedule its next run.
    insertNext(corekit::Second);
    taskfn();
    return;
  }
  // The wheel runs tasks up to two ticks early: come again at the next tick.
  std::shared_ptr<Cron> owner;
  {
    std::lock_guard lock(mu_);
    owner = cron.lock();
  }
  auto me = shared_from_this();
  if (owner) owner->tw->AddTaskNextSlot(self(), [me] { me->onRun(); });
}

void CronSchedule::Stop() {
  // An insertNext already past its owner check may still add a task after the removal below; the
  // flag, set first, makes that task's onRun return at once.
  terminated.store(true);
  std::shared_ptr<Cron> owner;
  {
    std::lock_guard lock(mu_);
    owner = cron.lock();
    cron.reset();
  }
  if (owner) owner->tw->RemoveByID(self());
}

// ---- the Cron ----

Cron::Cron(std::shared_ptr<TimeWheel> wheel, PostFunc post)
    : tw(std::move(wheel)), post_(std::move(post)), groupKey_(std::make_shared<corekit::Object>()) {}

Cron::~Cron() { Stop(); }

std::shared_ptr<Cron> NewCronEx(std::shared_ptr<TimeWheel> wheel, Cron::PostFunc post) {
  auto cron = std::make_shared<Cron>(std::move(wheel), std::move(post));
  std::weak_ptr<Cron> weak = cron;
  // Weak, because the Cron owns the wheel and the wheel this callback; a strong reference would
  // keep both alive for ever.
  cron->tw->ConfigExecTaskFunc([weak](const TWTaskRecPtr& task) {
    if (auto owner = weak.lock()) owner->execTask(task);
  });
  std::lock_guard lock(cron->threadMu_);
  // The thread holds the wheel, not the Cron, so the Cron can still be destroyed and stop it.
  cron->thread_ = std::thread([tw = cron->tw] { CallWithPanicHandler([&] { tw->Start(); }); });
  return cron;
}

std::shared_ptr<Cron> NewCron() {
  return NewCronEx(NewTWEx(250 * corekit::Millisecond, 1024),
                   [](const std::any& key, std::function<void()> run) {
                     return grouptask::DefaultGroupTask()->PostTaskFunc(key, std::move(run));
                   });
}

void Cron::execTask(const TWTaskRecPtr& task) {
  if (!post_(std::any(groupKey_), [task] { task->DoTask(); })) return;
  // A refused post loses this run; re-arm so that the schedule goes on.
  if (const auto* id = std::any_cast<std::shared_ptr<corekit::Object>>(&task->id)) {
    if (auto schedule = std::dynamic_pointer_cast<CronSchedule>(*id)) schedule->insertNext(corekit::Second);
  }
}

std::pair<std::shared_ptr<CronSchedule>, corekit::Error> Cron::addSchedule(std::string_view expression,
                                                                           std::function<void()> fn, bool utc) {
  auto schedule = std::make_shared<CronSchedule>();
  // Needs the Cron to be owned by a shared_ptr; otherwise the weak pointer is empty and insertNext
  // arms nothing.
  schedule->cron = weak_from_this();
  schedule->taskfn = std::move(fn);
  schedule->getTimeFunc = utc ? [] { return corekit::Now().UTC(); } : [] { return corekit::Now(); };
  if (corekit::Error err = schedule->exp.ParseText(expression)) return {schedule, err};
  schedule->insertNext(corekit::Second);
  return {schedule, corekit::Error()};
}

std::pair<std::shared_ptr<CronSchedule>, corekit::Error> Cron::AddSchedule(std::string_view expression,
                                                                           std::function<void()> fn) {
  return addSchedule(expression, std::move(fn), false);
}

std::pair<std::shared_ptr<CronSchedule>, corekit::Error> Cron::AddScheduleUtc(std::string_view expression,
                                                                              std::function<void()> fn) {
  return addSchedule(expression, std::move(fn), true);
}

void Cron::Stop() {
  // The wheel stops first, since join would otherwise wait for a loop that goes on. A later call
  // finds nothing to join and returns.
  tw->Stop();
  std::lock_guard lock(threadMu_);
  if (!thread_.joinable()) return;
  if (thread_.get_id() == std::this_thread::get_id()) {
    thread_.detach();  // the last reference went on the wheel thread itself
  } else {
    thread_.join();
  }
}

// ---- the default Cron ----

namespace {

// Never destroyed: its wheel thread runs until the process ends.
const std::shared_ptr<Cron>& DefaultCronSlot() {
  static const auto* cron = new std::shared_ptr<Cron>(NewCron());
  return *cron;
}

}  // namespace

bool CheckDefaultCron() { return DefaultCronSlot() != nullptr; }

std::shared_ptr<Cron> DefaultCron() {
  if (!CheckDefaultCron()) throw corekit::Panic("defaultCron创建失败!!!");
  return DefaultCronSlot();
}

}  // namespace utils
