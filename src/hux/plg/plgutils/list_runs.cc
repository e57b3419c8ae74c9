#include "hux/plg/plgutils/list_runs.h"

#include <algorithm>

#include "hux/goutils/utils/default_workers.h"
#include "hux/plg/plgbase/reload_notify.h"

namespace plgutils {

void ListRuns::Poster::Post() const {
  if (closed.load() || !utils::checkDefaultWorkers()) return;
  utils::DefaultWorkers()->PostTaskFunc(std::any(key), run);
}

void ListRuns::Start(const std::string& key, std::function<void()> run) {
  {
    std::lock_guard lock(mu_);
    if (started_ || poster_->closed.load()) return;
    started_ = true;
    poster_->key = key;
    poster_->run = std::move(run);
  }
  std::weak_ptr<Poster> weak = poster_;
  plgbase::AddSysReloadNotify(this, [weak] {
    auto p = weak.lock();
    if (!p) return;
    p->now.store(true);
    p->Post();
  });
  timer_.Start([p = poster_] { p->Post(); });
}

void ListRuns::Configure(const wrapper::SuperValue& conf, bool sourceChanged) {
  for (const char* key : {"interval", "reload-interval-secs"}) {
    if (conf.Exists(key)) timer_.ConfigInterval(conf.AsFloat64(key, 0));
  }
  if (!sourceChanged) return;
  const int64_t delay = conf.AsInt64("load-delay-secs", 20);
  {
    std::lock_guard lock(mu_);
    changeDue_ = std::chrono::steady_clock::now() + std::chrono::seconds(std::max<int64_t>(delay, 0));
  }
  if (delay > 0) {
    timer_.FireAfter(std::chrono::seconds(delay));
  } else if (poster_->run) {
    poster_->run();
  }
}

void ListRuns::Post() { poster_->Post(); }

namespace {
// So that a firing exactly one interval (or delay) later runs.
constexpr auto kSlack = std::chrono::milliseconds(50);
}  // namespace

bool ListRuns::asked(std::chrono::steady_clock::time_point now) const {
  return poster_->now.load() || (changeDue_ && now + kSlack >= *changeDue_);
}

bool ListRuns::Gate(const std::function<void()>& fn) {
  if (poster_->closed.load()) return false;
  {
    std::lock_guard lock(mu_);
    const auto now = std::chrono::steady_clock::now();
    // A run asked for past the interval and refused here is posted again
    // by the run in progress when it ends.
    if (running_) return false;
    if (!asked(now) && last_reload_t != std::chrono::steady_clock::time_point{} &&
        now - last_reload_t + kSlack < timer_.Interval()) {
      return false;
    }
    running_ = true;
    // This run reads the source as it is now: what was asked is answered.
    poster_->now.store(false);
    changeDue_.reset();
  }
  struct EndRun {
    ListRuns* runs;
    ~EndRun() {
      bool again;
      {
        std::lock_guard lock(runs->mu_);
        runs->last_reload_t = std::chrono::steady_clock::now();
        runs->running_ = false;
        again = runs->asked(runs->last_reload_t);
      }
      if (again) runs->Post();
    }
  } end{this};
  fn();
  return true;
}

void ListRuns::Close() {
  if (poster_->closed.exchange(true)) return;
  plgbase::DelSysReloadNotify(this);
  timer_.Close();
}

}  // namespace plgutils
