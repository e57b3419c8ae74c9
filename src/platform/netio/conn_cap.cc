#include "platform/netio/conn_cap.h"

#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <utility>

namespace netio {
namespace {

// At the cap, open connections are looked over at most this often: each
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

bool sameFile(const struct stat& st, dev_t dev, ino_t ino) { return st.st_dev == dev && st.st_ino == ino; }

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

int64_t ReservedFiles() { return std::max<int64_t>(32, FileLimit() / 10); }

int64_t DefaultConnCap() {
  if (const int64_t n = configuredCap().load(); n > 0) return n;
  return std::max<int64_t>(1, (FileLimit() - ReservedFiles()) * 3 / 4);
}

void SetDefaultConnCap(int64_t n) { configuredCap().store(n); }

int64_t ConnCap::Cap() const {
  const int64_t c = cap_.load();
  return c > 0 ? c : DefaultConnCap();
}

void ConnCap::prune() {
  std::erase_if(live_, [](const Entry& e) {
    struct stat st {};
    return ::fstat(e.fd, &st) != 0 || !sameFile(st, e.dev, e.ino);
  });
  pruned_ = corekit::SteadyNow();
}

bool ConnCap::Admit(int fd) {
  struct stat st {};
  bool ok = fd >= 0 && fd < FileLimit() - ReservedFiles() && ::fstat(fd, &st) == 0;
  if (ok) {
    std::lock_guard lock(mu_);
    const size_t cap = static_cast<size_t>(Cap());
    if (live_.size() >= cap && corekit::SteadyNow() - pruned_ >= kPruneEvery) prune();
    ok = live_.size() < cap;
    // An entry whose number came back names a closed connection; the next
    // prune drops it.
    if (ok) live_.push_back({fd, st.st_dev, st.st_ino});
  }
  if (!ok) {
    refused_.fetch_add(1);
    std::lock_guard lock(mu_);
    unreported_++;
  }
  return ok;
}

int64_t ConnCap::Live() {
  std::lock_guard lock(mu_);
  prune();
  return static_cast<int64_t>(live_.size());
}

int64_t ConnCap::DueRefusals() {
  std::lock_guard lock(mu_);
  const corekit::SteadyTime now = corekit::SteadyNow();
  if (unreported_ == 0 || (reported_ != corekit::SteadyTime{} && now - reported_ < kReportEvery)) return 0;
  reported_ = now;
  return std::exchange(unreported_, 0);
}

}  // namespace netio
