#include "hux/goutils/utils/logger_safe.h"

#include <cstdio>

#include "corekit/clock.h"
#include "corekit/demangle.h"
#include "corekit/format.h"
#include "hux/goutils/utils/panic_handler.h"
#include "hux/goutils/utils/time_helpers.h"

namespace utils {
namespace {

constexpr int64_t kNoticeEveryNs = 120LL * 1000 * 1000 * 1000;
constexpr auto kIdleWait = std::chrono::milliseconds(100);

std::string TypeName(const std::type_info* type) {
  return type == nullptr ? "<nil>" : corekit::Demangle(type->name());
}

}  // namespace

SafeLogger::SafeLogger(int64_t maxcachenum)
    : maxcachenum(maxcachenum), listener(std::make_shared<const Writers>()) {
  writer_ = std::thread([this] { innerStart(); });
}

SafeLogger::~SafeLogger() { Close(); }

std::shared_ptr<SafeLogger> NewSafeLogger(int64_t maxcachenum) { return std::make_shared<SafeLogger>(maxcachenum); }

void SafeLogger::Close() {
  if (closeFlag.exchange(1) != 0) return;
  {
    std::lock_guard lock(queueMu_);
    cachelist.push_back({});
  }
  queued_.notify_one();
  if (!writer_.joinable()) return;
  // A writer that closes its own logger cannot wait for itself.
  if (writer_.get_id() == std::this_thread::get_id()) {
    writer_.detach();
  } else {
    writer_.join();
  }
}

void SafeLogger::Log(const LogCall& call) {
  if (closeFlag.load(std::memory_order_relaxed) != 0) return;
  auto rec = std::make_shared<LogRecord>();
  rec->Level = call.level;
  rec->Created = corekit::Now();
  rec->Source = LogSource(call.loc);
  rec->Typestr = std::string(call.typestr);
  rec->Msg = LogMessage(call.format, call.args);
  innerPushCache(std::move(rec));
}

void SafeLogger::LogRaw(std::string_view typestr, std::string_view bytes, std::string_view format,
                        const corekit::Args& args) {
  if (closeFlag.load(std::memory_order_relaxed) != 0) return;
  auto rec = std::make_shared<LogRecord>();
  rec->Level = LogLevelInfo;
  rec->Created = corekit::Now();
  rec->Typestr = std::string(typestr);
  rec->Msg = args.empty() ? std::string(format) : corekit::Vsprintf(format, args);
  rec->Buf = std::string(bytes);
  innerPushCache(std::move(rec));
}

void SafeLogger::innerPushCache(LogRecordPtr rec) {
  int64_t queued = pending.load(std::memory_order_relaxed);
  if (maxcachenum > 0 && queued >= maxcachenum) {
    noticeOverload(queued);
    push_fail_cnt.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  pending.fetch_add(1, std::memory_order_relaxed);
  push_cnt.fetch_add(1, std::memory_order_relaxed);
  bool wake = false;
  {
    std::lock_guard lock(queueMu_);
    cachelist.push_back({std::move(rec), nullptr});
    wake = writerIdle;
    writerIdle = false;
  }
  if (wake) queued_.notify_one();
}

void SafeLogger::AfterQueued(std::function<void()> fn) {
  {
    std::lock_guard lock(queueMu_);
    if (closeFlag.load() == 0) {
      cachelist.push_back({nullptr, std::move(fn)});
      fn = nullptr;
    }
  }
  if (fn) {
    fn();
    return;
  }
  queued_.notify_one();
}

void SafeLogger::noticeOverload(int64_t queued) {
  int32_t expected = 0;
  if (!check_flag.compare_exchange_strong(expected, 1)) return;
  int64_t now = corekit::SteadyNanos();
  int64_t last = check_overload_output_ns.load();
  if (last == 0 || now - last > kNoticeEveryNs) {
    int64_t startedNs = cur_write_start_ns.load();
    int64_t tookMs = startedNs == 0 ? 0 : (now - startedNs) / 1000000;
    std::string text = corekit::Sprintf(
        "[%s]日志堆积[%d]已经满了, 最大缓存数量[%d], 压入日志将被忽略, 当前日志执行:%v, 耗时:%d ms\n", NowString(),
        queued, maxcachenum, TypeName(cur_write.load()), tookMs);
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
    check_overload_output_ns.store(now);
  }
  check_flag.store(0);
}

std::string SafeLogger::Status() const {
  return corekit::Sprintf("writer num:%d, cache:%d, push:%d, push fail:%d", static_cast<int64_t>(snapshot()->size()),
                          pending.load(), push_cnt.load(), push_fail_cnt.load());
}

std::shared_ptr<const SafeLogger::Writers> SafeLogger::snapshot() const {
  std::lock_guard lock(writersMu_);
  return listener;
}

void SafeLogger::AddWriter(std::shared_ptr<ILogWriter> writer) {
  if (!writer) return;
  std::lock_guard lock(writersMu_);
  auto next = std::make_shared<Writers>(*listener);
  next->push_back(std::move(writer));
  listener = std::move(next);
}

void SafeLogger::RemoveWriter(const std::shared_ptr<ILogWriter>& writer) {
  std::lock_guard lock(writersMu_);
  auto next = std::make_shared<Writers>(*listener);
  for (auto it = next->begin(); it != next->end(); ++it) {
    if (*it == writer) {
      next->erase(it);
      listener = std::move(next);
      return;
    }
  }
}

// A failing writer costs that record for that writer only (with a dump
// file); the thread and the other writers go on.
void SafeLogger::writeOne(const Writers& writers, const LogRecordPtr& rec) {
  for (const auto& w : writers) {
    const ILogWriter& writer = *w;  // typeid of a call would evaluate it
    cur_write.store(&typeid(writer));
    cur_write_start_ns.store(corekit::SteadyNanos());
    CallWithPanicHandler([&] { w->LogWrite(rec); });
  }
}

void SafeLogger::innerStart() {
  bool ended = false;
  std::deque<Queued> batch;
  while (!ended) {
    {
      std::unique_lock lock(queueMu_);
      if (cachelist.empty()) {
        writerIdle = true;
        queued_.wait_for(lock, kIdleWait, [&] { return !cachelist.empty(); });
        writerIdle = false;
      }
      batch.swap(cachelist);
    }
    auto writers = batch.empty() ? nullptr : snapshot();
    for (const auto& q : batch) {
      if (q.then) {
        CallWithPanicHandler(q.then);
        continue;
      }
      if (!q.rec) {
        ended = true;
        break;
      }
      pending.fetch_sub(1, std::memory_order_relaxed);
      writeOne(*writers, q.rec);
    }
    batch.clear();
  }
  for (const auto& w : *snapshot()) CallWithPanicHandler([&] { w->Close(); });
}

}  // namespace utils
