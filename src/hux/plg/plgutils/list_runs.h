// ListRuns: when the list plugins read their list. The interval timer, a
// delayed first run and the host's reload notice each post a run on the
// default keyed workers, keyed by the plugin id, so one plugin's posted
// runs execute one after another. A run passes the gate only when no run
// is in progress and at least one interval has passed since the last run
// ended, so the list is read at most once per interval; the reload notice
// and a changed source ask for a run past the interval. Such a run that
// meets one in progress is not lost: it is posted again when that one ends.
//
// Thread-safe. Close (also from the destructor) stops the timer, drops the
// reload notice and refuses later runs; callbacks already handed out hold
// only shared state, never the ListRuns itself.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "hux/MyProj/wrapper/super_value.h"
#include "hux/plg/plgutils/interval_thread.h"

namespace plgutils {

class ListRuns {
 public:
  ListRuns() = default;
  ~ListRuns() { Close(); }
  ListRuns(const ListRuns&) = delete;
  ListRuns& operator=(const ListRuns&) = delete;

  // Once: the timer (60 s until configured) and the reload notice; run is
  // what a posted run calls (it should hold its plugin weakly).
  void Start(const std::string& key, std::function<void()> run);
  // Start with a run that calls the plugin's innerDo while it lives.
  template <class P>
  void StartFor(const std::string& key, std::weak_ptr<P> plug) {
    Start(key, [plug] {
      if (auto p = plug.lock()) p->innerDo();
    });
  }
  // "interval", then "reload-interval-secs", each when present, in
  // seconds. When a source setting took a new value: "load-delay-secs"
  // (default 20) above 0 posts a run after that delay; else the run
  // executes now, on the calling thread. Either run passes the interval.
  void Configure(const wrapper::SuperValue& conf, bool sourceChanged);
  // A post the workers refuse is dropped.
  void Post();
  // Runs fn when the gate lets a run through; whether it did.
  bool Gate(const std::function<void()>& fn);
  void Close();

 private:
  struct Poster {
    std::string key;
    std::function<void()> run;
    std::atomic<bool> closed{false};
    std::atomic<bool> now{false};  // the reload notice asked for a run
    void Post() const;
  };

  // REQUIRES: mu_ held. The reload notice or a changed source due by now.
  bool asked(std::chrono::steady_clock::time_point now) const;

  std::shared_ptr<Poster> poster_ = std::make_shared<Poster>();
  std::mutex mu_;
  bool started_ = false;                                  // guarded by mu_
  std::chrono::steady_clock::time_point last_reload_t{};  // guarded by mu_
  // A changed source not read yet, read by the first run from then on.
  std::optional<std::chrono::steady_clock::time_point> changeDue_;  // guarded by mu_
  bool running_ = false;                                             // guarded by mu_
  IntervalThread timer_{std::chrono::seconds(60)};
};

}  // namespace plgutils
