#include "hux/plg/plgutils/list_runs.h"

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
  if (delay > 0) {
    timer_.FireAfter(std::chrono::seconds(delay));
  } else if (poster_->run) {
    poster_->run();
  }
}

void ListRuns::Post() { poster_->Post(); }

bool ListRuns::Gate(const std::function<void()>& fn) {
  if (poster_->closed.load()) return false;
  const bool now = poster_->now.exchange(false);
  if (!now) {
    std::lock_guard lock(mu_);
    // A small slack so that a firing exactly one interval later runs.
    if (last_reload_t != std::chrono::steady_clock::time_point{} &&
        std::chrono::steady_clock::now() - last_reload_t + std::chrono::milliseconds(50) < timer_.Interval()) {
      return false;
    }
  }
  int32_t idle = 0;
  if (!workflag.compare_exchange_strong(idle, 1)) {
    if (now) poster_->now.store(true);  // for the run after this one
    return false;
  }
  struct EndRun {
    ListRuns* runs;
    ~EndRun() {
      std::lock_guard lock(runs->mu_);
      runs->last_reload_t = std::chrono::steady_clock::now();
      runs->workflag.store(0);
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
