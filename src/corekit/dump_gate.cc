/*
 * Decides whether a failure gets a dump file of its own or only raises a count. Pass refills the
 * allowance, then looks for a recent file of the same kind, and only then spends allowance, so
 * repeats cost none. It holds the lock throughout, which is why countRepeat can change the entry
 * freely.
 */
#include "corekit/dump_gate.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <ratio>

#include "corekit/clock.h"
#include "corekit/format.h"
#include "corekit/time_layout.h"

namespace corekit {
namespace {

// Kinds are told apart by the start of their text.
constexpr size_t kKindKeyBytes = 1024;

}  // namespace

bool DumpGate::countRepeat(Kind& k) {
  // Opened without O_CREAT, so a deleted file fails here and Pass goes on to make a new one.
  int fd = ::open(k.file.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // The offset is taken once, at the first repeat; later repeats rewrite that same place.
  if (k.lineAt < 0) k.lineAt = ::lseek(fd, 0, SEEK_END);
  if (k.lineAt < 0) {
    ::close(fd);
    return false;
  }
  k.count++;
  // Fixed width, so each repeat overwrites the line in place.
  std::string line =
      Sprintf("\r\n[%s]同一异常共出现%10d次\r\n", FormatTime(Now(), "yyyy-mm-dd hh:mi:ss"), k.count);
  (void)!::pwrite(fd, line.data(), line.size(), static_cast<off_t>(k.lineAt));
  ::close(fd);
  return true;
}

bool DumpGate::Pass(std::string_view kind, const WriteFunc& write, Clock::time_point now) {
  std::lock_guard lock(mu_);
  if (now > refilled_) {
    const double hours = std::chrono::duration<double, std::ratio<3600>>(now - refilled_).count();
    // Twenty an hour is one every three minutes, and the cap stops quiet hours from saving up more
    // than one burst.
    allowance_ = std::min<double>(kBurst, allowance_ + hours * kBurst);
    refilled_ = now;
  }
  const std::string key(kind.substr(0, kKindKeyBytes));
  if (auto it = kinds_.find(key); it != kinds_.end()) {
    if (now - it->second.made < kKindWindow && countRepeat(it->second)) return false;
    kinds_.erase(it);
  }
  if (allowance_ < 1) {
    unrecorded_++;
    return false;
  }
  allowance_ -= 1;
  std::string note;
  if (unrecorded_ > 0) note = Sprintf("此前另有%d次异常因转储文件过多没有记录\r\n", unrecorded_);
  unrecorded_ = 0;
  std::string file = write(note);
  // A failed write leaves no entry, so the next failure of that kind tries again.
  if (!file.empty()) {
    std::erase_if(kinds_, [now](const auto& e) { return now - e.second.made >= kKindWindow; });
    kinds_[key] = Kind{std::move(file), now};
  }
  return true;
}

void DumpGate::Reset() {
  std::lock_guard lock(mu_);
  kinds_.clear();
  allowance_ = kBurst;
  unrecorded_ = 0;
}

}  // namespace corekit
