#include "hux/goutils/utils/rate_monitor.h"

#include <cmath>
#include <limits>
#include <utility>

#include "corekit/any_key.h"
#include "corekit/clock.h"
#include "corekit/format.h"
#include "corekit/immortal.h"
#include "hux/goutils/utils/file_size.h"
#include "hux/goutils/utils/time_helpers.h"
#include "hux/goutils/utils/time_wheel_default.h"

namespace utils {
namespace {

// diff / seconds cut toward zero, held inside the range of int64_t.
int64_t PerSecond(int64_t diff, double seconds) {
  double rate = std::trunc(static_cast<double>(diff) / seconds);
  if (std::isnan(rate)) return 0;
  if (rate >= 9.2e18) return std::numeric_limits<int64_t>::max();
  if (rate <= -9.2e18) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(rate);
}

std::string Size(int64_t n) { return HumanFilesizeU(static_cast<uint64_t>(n)); }

std::atomic<uint32_t>& RegistrationCounter() {
  static std::atomic<uint32_t> counter{0};
  return counter;
}

}  // namespace

void MonitorSpeedNTimeRec::Calcu(double seconds) {
  int64_t now = CurrN.load();
  if (seconds != 0) {
    int64_t last = LastN.load();
    LastSpeed.store(now == last ? 0 : PerSecond(now - last, seconds));
  }
  LastN.store(now);
}

void MonitorSpeedNTimeRec::GetInfo(const GetInfoCbFunc& cb) { cb(*this, Id, "io", std::any(Info())); }

void MonitorSpeedNTimeRec::Reset() {
  CurrN.store(0);
  LastN.store(0);
  LastSpeed.store(0);
}

std::string MonitorSpeedNTimeRec::Info() const {
  return corekit::Sprintf("%d(s) %d", LastSpeed.load(), CurrN.load());
}

void MonitorSpeedSizeRec::Calcu(double seconds) {
  int64_t size = CurrSize.load();
  int64_t n = CurrN.load();
  if (seconds != 0) {
    int64_t dn = n - LastN.load();
    int64_t ds = size - LastSize.load();
    if (dn == 0) {
      LastSpeedN.store(0);
      LastSpeedSize.store(0);
    } else {
      {
        std::lock_guard lock(infoMu_);
        lastSpeedCalcuInfo_ = corekit::Sprintf("n %d, size:%d sec: %.2f", dn, ds, seconds);
      }
      LastSpeedN.store(PerSecond(dn, seconds));
      LastSpeedSize.store(PerSecond(ds, seconds));
    }
  }
  LastSize.store(size);
  LastN.store(n);
}

void MonitorSpeedSizeRec::GetInfo(const GetInfoCbFunc& cb) {
  cb(*this, Id, "io", std::any(SpeedIO()));
  cb(*this, Id, "size", std::any(SpeedSize()));
}

void MonitorSpeedSizeRec::Reset() {
  for (auto* c : {&CurrSize, &LastSize, &LastSpeedSize, &CurrN, &LastN, &LastSpeedN}) c->store(0);
}

std::string MonitorSpeedSizeRec::SpeedIO() const {
  return corekit::Sprintf("%d(s) %d", LastSpeedN.load(), CurrN.load());
}

std::string MonitorSpeedSizeRec::SpeedSize() const {
  return corekit::Sprintf("%s(s) %s", Size(LastSpeedSize.load()), Size(CurrSize.load()));
}

std::string MonitorSpeedSizeRec::SizeInfo() const {
  return corekit::Sprintf("%d(n) %s", CurrN.load(), Size(CurrSize.load()));
}

std::string MonitorSpeedSizeRec::Info() const {
  return corekit::Sprintf("size: %s(s) %s, io:%d(s) %d", Size(LastSpeedSize.load()), Size(CurrSize.load()),
                          LastSpeedN.load(), CurrN.load());
}

std::string MonitorSpeedSizeRec::SpeedInfo() const {
  return corekit::Sprintf("size: %s /s %s, io:%d(s) %d", Size(LastSpeedSize.load()), Size(CurrSize.load()),
                          LastSpeedN.load(), CurrN.load());
}

std::string MonitorSpeedSizeRec::LastSpeedCalcuInfo() const {
  std::lock_guard lock(infoMu_);
  return lastSpeedCalcuInfo_;
}

MonitorCenter::MonitorCenter(AddIntervalFunc add)
    : add_(add ? std::move(add) : AddIntervalFunc(AddTaskAfterInterval)) {}

std::shared_ptr<MonitorCenter> NewMonitorCenter(MonitorCenter::AddIntervalFunc add) {
  return std::make_shared<MonitorCenter>(std::move(add));
}

const std::shared_ptr<MonitorCenter>& DefaultMonitorCenter() {
  static const std::shared_ptr<MonitorCenter>& center =
      corekit::Immortal<std::shared_ptr<MonitorCenter>>(NewMonitorCenter());
  return center;
}

void MonitorCenter::CheckStartSpeedTaskEx(corekit::Duration period) {
  {
    std::lock_guard lock(mu_);
    if (period == calcu_interval) return;
    calcu_interval = period;
  }
  int32_t generation = calc_task_dna.fetch_add(1) + 1;
  std::weak_ptr<MonitorCenter> weak = weak_from_this();
  add_(std::string("monitor_calcu"), corekit::Second, period, [weak, generation] {
    auto center = weak.lock();
    return center && center->calcuAll(generation);
  });
}

bool MonitorCenter::calcuAll(int32_t generation) {
  corekit::Time now = corekit::Now();
  double seconds = 0;
  {
    std::lock_guard lock(mu_);
    if (!TimeIsUnixZero(lastCalcu_T)) seconds = static_cast<double>(now.Sub(lastCalcu_T)) / 1e9;
    lastCalcu_T = now;
  }
  for (const auto& value : recMap.List()) {
    const auto* entry = std::any_cast<std::shared_ptr<monitor_strorage_rec>>(&value);
    if (entry != nullptr && (*entry)->rec) (*entry)->rec->Calcu(seconds);
  }
  return generation == calc_task_dna.load();
}

corekit::Error MonitorCenter::AddMonitor(const std::shared_ptr<corekit::Object>& value) {
  auto rec = std::dynamic_pointer_cast<IMonitorRec>(value);
  if (!rec) return corekit::NewError("not suport IMonitorRec");
  AddMonitorRec(value, std::move(rec));
  return corekit::Error();
}

void MonitorCenter::AddMonitorRec(std::any key, std::shared_ptr<IMonitorRec> rec) {
  auto entry = std::make_shared<monitor_strorage_rec>();
  entry->addsn = RegistrationCounter().fetch_add(1) + 1;
  entry->id = corekit::CanonicalAny(std::move(key));
  entry->rec = std::move(rec);
  recMap.Store(entry->id, entry);
}

void MonitorCenter::RemoveMonitorRec(const std::any& key) { recMap.Remove(corekit::CanonicalAny(key)); }

}  // namespace utils
