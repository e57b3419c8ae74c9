// Rate monitors: records counted atomically on hot paths by any thread,
// turned into per-second rates by a centre that recalculates every
// registered record at a fixed period on the default timing wheel.
//
// Counting (Delta, DeltaBuf) is lock-free and allocates nothing; Calcu runs
// on the centre's calculation task only, one at a time. Readers of the
// texts may see a rate of one period and a total of the next.
#pragma once

#include <any>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "corekit/error.h"
#include "corekit/object.h"
#include "corekit/time.h"
#include "hux/goutils/utils/sync_map_group.h"

namespace utils {

class IMonitorRec;

// (record, id, kind "io" or "size", text)
using GetInfoCbFunc =
    std::function<void(const IMonitorRec& rec, const std::string& id, const std::string& kind, const std::any& value)>;

class IMonitorRec {
 public:
  virtual ~IMonitorRec() = default;
  // Rates over the elapsed seconds; 0 only takes the baselines.
  virtual void Calcu(double seconds) = 0;
  virtual void GetInfo(const GetInfoCbFunc& cb) = 0;
  virtual void Reset() = 0;
};

// Events.
class MonitorSpeedNTimeRec : public corekit::Object, public IMonitorRec {
 public:
  void Delta(int64_t n) { CurrN.fetch_add(n, std::memory_order_relaxed); }
  void Calcu(double seconds) override;
  void GetInfo(const GetInfoCbFunc& cb) override;
  void Reset() override;
  // "%d(s) %d": events per second, total.
  std::string Info() const;
  std::string SpeedIO() const { return Info(); }

  std::atomic<int64_t> CurrN{0};
  std::atomic<int64_t> LastN{0};
  std::atomic<int64_t> LastSpeed{0};
  std::string Id;  // set before the record is shared
};

// Bytes and events: each Delta is one event of n bytes.
class MonitorSpeedSizeRec : public corekit::Object, public IMonitorRec {
 public:
  void Delta(int64_t n) {
    CurrSize.fetch_add(n, std::memory_order_relaxed);
    CurrN.fetch_add(1, std::memory_order_relaxed);
  }
  void DeltaBuf(std::string_view bytes) { Delta(static_cast<int64_t>(bytes.size())); }
  void Calcu(double seconds) override;
  void GetInfo(const GetInfoCbFunc& cb) override;
  void Reset() override;

  std::string SpeedIO() const;    // "%d(s) %d"
  std::string SpeedSize() const;  // "%s(s) %s"
  std::string SizeInfo() const;   // "%d(n) %s"
  std::string Info() const;       // "size: %s(s) %s, io:%d(s) %d"
  std::string SpeedInfo() const;  // "size: %s /s %s, io:%d(s) %d"
  // "n %d, size:%d sec: %.2f" of the last calculation that had events.
  std::string LastSpeedCalcuInfo() const;

  std::atomic<int64_t> CurrSize{0};
  std::atomic<int64_t> LastSize{0};
  std::atomic<int64_t> LastSpeedSize{0};
  std::atomic<int64_t> CurrN{0};
  std::atomic<int64_t> LastN{0};
  std::atomic<int64_t> LastSpeedN{0};
  std::string Id;  // set before the record is shared

 private:
  mutable std::mutex infoMu_;
  std::string lastSpeedCalcuInfo_;  // guarded by infoMu_
};

inline std::shared_ptr<MonitorSpeedNTimeRec> NewMonitorSpeedNTimeRec() {
  return std::make_shared<MonitorSpeedNTimeRec>();
}
inline std::shared_ptr<MonitorSpeedSizeRec> NewMonitorSpeedSizeRec() {
  return std::make_shared<MonitorSpeedSizeRec>();
}

// Thread-safe; registration may change during a calculation.
class MonitorCenter : public std::enable_shared_from_this<MonitorCenter> {
 public:
  // How the calculation task is added: (id, delay, interval, task).
  using AddIntervalFunc =
      std::function<bool(std::any id, corekit::Duration delay, corekit::Duration interval, std::function<bool()> fn)>;

  // add: the default wheel's AddTaskAfterInterval unless given (tests).
  explicit MonitorCenter(AddIntervalFunc add = nullptr);
  MonitorCenter(const MonitorCenter&) = delete;
  MonitorCenter& operator=(const MonitorCenter&) = delete;

  // Starts the calculation every period, first one tick plus 1 s later;
  // the same period again changes nothing. A task of an earlier period
  // makes one more calculation and ends.
  void CheckStartSpeedTaskEx(corekit::Duration period);
  // Registers a value that is a rate record under the value itself;
  // "not suport IMonitorRec" for any other value.
  corekit::Error AddMonitor(const std::shared_ptr<corekit::Object>& value);
  // Registers the record under the key, replacing any record of the key.
  void AddMonitorRec(std::any key, std::shared_ptr<IMonitorRec> rec);
  void RemoveMonitorRec(const std::any& key);

 private:
  struct monitor_strorage_rec {
    uint32_t addsn = 0;  // registration number, process-wide from 1
    std::any id;
    int sn = 0;
    std::shared_ptr<IMonitorRec> rec;
  };
  // One calculation of every record; false once a newer task replaced it.
  bool calcuAll(int32_t generation);

  const AddIntervalFunc add_;
  std::mutex mu_;
  corekit::Time lastCalcu_T;             // guarded by mu_
  corekit::Duration calcu_interval = 0;  // guarded by mu_
  std::atomic<int32_t> calc_task_dna{0};
  GSyncMapGroup recMap;  // key -> shared_ptr<monitor_strorage_rec>
};

std::shared_ptr<MonitorCenter> NewMonitorCenter(MonitorCenter::AddIntervalFunc add = nullptr);
// The process-wide centre.
const std::shared_ptr<MonitorCenter>& DefaultMonitorCenter();

}  // namespace utils
