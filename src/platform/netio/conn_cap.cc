#include "platform/netio/conn_cap.h"

#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <unordered_map>
#include <utility>

namespace netio {
namespace {

// At a bound, open connections are looked over at most this often: each
// look costs a stat per connection, and a flood asks on every accept.
constexpr auto kPruneEvery = std::chrono::milliseconds(200);
constexpr auto kReportEvery = std::chrono::minutes(1);

std::atomic<int64_t>& limit() {
  static std::atomic<int64_t> l{0};
  return l;
}

int64_t readLimit() {
  rlimit r{};
  if (::getrlimit(RLIMIT_NOFILE, &r) != 0 || r.rlim_cur == RLIM_INFINITY) return 1 << 20;
  return static_cast<int64_t>(r.rlim_cur);
}

std::atomic<int64_t>& configuredCap() {
  static std::atomic<int64_t> n{0};
  return n;
}

}  // namespace

struct ConnCap::Budget {
  struct Entry {
    dev_t dev;
    ino_t ino;
    ConnCap* owner;
    int8_t kind;  // a ConnKind once told, else -1
  };

  std::atomic<int64_t> listeners{0}, controls{0};
  std::mutex mu;
  std::unordered_map<int, Entry> byFd;  // guarded by mu
  int64_t heldByListeners = 0;          // guarded by mu
  corekit::SteadyTime pruned{};         // guarded by mu

  // REQUIRES: mu held.
  void drop(std::unordered_map<int, Entry>::iterator it) {
    ConnCap& c = *it->second.owner;
    c.held_--;
    if (it->second.kind >= 0) c.heldKind_[it->second.kind]--;
    if (c.kind_ == ShareKind::kListener) heldByListeners--;
    byFd.erase(it);
  }
  // REQUIRES: mu held. Drops the entries whose connection is closed (its
  // number gone, or taken by another file).
  void prune() {
    for (auto it = byFd.begin(); it != byFd.end();) {
      struct stat st {};
      const auto next = std::next(it);
      if (::fstat(it->first, &st) != 0 || st.st_dev != it->second.dev || st.st_ino != it->second.ino) drop(it);
      it = next;
    }
    pruned = corekit::SteadyNow();
  }
  // REQUIRES: mu held. Looks over the connections unless that was done a
  // moment ago; whether it did.
  bool pruneIfDue() {
    if (corekit::SteadyNow() - pruned < kPruneEvery) return false;
    prune();
    return true;
  }

  static int64_t listenerRoom() { return ConnRoom() - ControlRoom(); }
  int64_t share(ShareKind k) const {
    if (k == ShareKind::kControl) return std::max<int64_t>(1, ControlRoom() / std::max<int64_t>(1, controls.load()));
    const int64_t room = listenerRoom();
    return std::max<int64_t>(1, (room - room / 8) / std::max<int64_t>(1, listeners.load()));
  }
};

namespace {

ConnCap::Budget& budget() {
  static ConnCap::Budget& b = *new ConnCap::Budget();  // never destroyed: listeners may close during exit
  return b;
}

}  // namespace

int64_t RaiseFileLimit() {
  rlimit r{};
  if (::getrlimit(RLIMIT_NOFILE, &r) == 0 && r.rlim_cur < r.rlim_max) {
    r.rlim_cur = r.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &r);
  }
  limit().store(readLimit());
  return limit().load();
}

int64_t FileLimit() {
  int64_t l = limit().load();
  if (l == 0) {
    l = readLimit();
    limit().store(l);
  }
  return l;
}

void SetFileLimit(int64_t n) { limit().store(n); }

int64_t ReservedFiles() { return std::max<int64_t>(32, FileLimit() / 10); }

int64_t ConnRoom() { return std::max<int64_t>(2, FileLimit() - ReservedFiles()); }

int64_t ControlRoom() {
  const int64_t room = ConnRoom();
  return std::min(room / 2, std::max<int64_t>(16, room / 16));
}

int64_t DefaultConnCap() { return std::max<int64_t>(0, configuredCap().load()); }

void SetDefaultConnCap(int64_t n) { configuredCap().store(n); }

ConnCap::ConnCap(int64_t cap, ShareKind kind) : kind_(kind), cap_(cap) {
  (kind == ShareKind::kControl ? budget().controls : budget().listeners).fetch_add(1);
}

ConnCap::~ConnCap() {
  Budget& b = budget();
  {
    std::lock_guard lock(b.mu);
    for (auto it = b.byFd.begin(); it != b.byFd.end();) {
      const auto next = std::next(it);
      if (it->second.owner == this) b.drop(it);
      it = next;
    }
  }
  (kind_ == ShareKind::kControl ? b.controls : b.listeners).fetch_sub(1);
}

int64_t ConnCap::Cap() const {
  const int64_t share = budget().share(kind_);
  int64_t set = cap_.load();
  if (set <= 0) set = DefaultConnCap();
  return set > 0 ? std::min(set, share) : share;
}

void ConnCap::refused() {
  refused_.fetch_add(1);
  std::lock_guard lock(mu_);
  unreported_++;
}

bool ConnCap::Admit(int fd) {
  struct stat st {};
  if (fd < 0 || fd >= FileLimit() - ReservedFiles() || ::fstat(fd, &st) != 0) {
    refused();
    return false;
  }
  Budget& b = budget();
  bool ok;
  {
    std::lock_guard lock(b.mu);
    // The number came back: the connection admitted under it is gone.
    if (auto it = b.byFd.find(fd); it != b.byFd.end()) b.drop(it);
    const int64_t cap = Cap();
    auto room = [&] {
      return held_ < cap && (kind_ == ShareKind::kControl || b.heldByListeners < Budget::listenerRoom());
    };
    ok = room() || (b.pruneIfDue() && room());
    if (ok) {
      b.byFd.emplace(fd, Budget::Entry{st.st_dev, st.st_ino, this, -1});
      held_++;
      if (kind_ == ShareKind::kListener) b.heldByListeners++;
    }
  }
  if (!ok) refused();
  return ok;
}

bool AdmitKind(int fd, ConnKind kind) {
  const auto k = static_cast<int8_t>(kind);
  ConnCap::Budget& b = budget();
  std::lock_guard lock(b.mu);
  auto it = b.byFd.find(fd);
  if (it == b.byFd.end() || it->second.kind >= 0) return true;
  ConnCap& owner = *it->second.owner;
  const int64_t cap = owner.Cap();
  const int64_t stations = std::max<int64_t>(1, cap / 8);
  const int64_t bound = kind == ConnKind::kStation ? stations : std::max<int64_t>(1, cap - stations);
  if (owner.heldKind_[k] >= bound && b.pruneIfDue()) {
    it = b.byFd.find(fd);
    // Closed under the caller, who finds out by itself.
    if (it == b.byFd.end()) return true;
  }
  if (owner.heldKind_[k] >= bound) {
    // Under the budget's lock: the owner cannot leave meanwhile.
    owner.refused();
    return false;
  }
  it->second.kind = k;
  owner.heldKind_[k]++;
  return true;
}

int64_t ConnCap::Live() {
  Budget& b = budget();
  std::lock_guard lock(b.mu);
  b.prune();
  return held_;
}

int64_t ConnCap::DueRefusals() {
  std::lock_guard lock(mu_);
  const corekit::SteadyTime now = corekit::SteadyNow();
  if (unreported_ == 0 || (reported_ != corekit::SteadyTime{} && now - reported_ < kReportEvery)) return 0;
  reported_ = now;
  return std::exchange(unreported_, 0);
}

}  // namespace netio
