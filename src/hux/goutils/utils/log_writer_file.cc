#include "hux/goutils/utils/log_writer_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "corekit/clock.h"
#include "corekit/files.h"
#include "corekit/format.h"
#include "hux/goutils/utils/file_paths.h"
#include "hux/goutils/utils/file_rotate.h"
#include "hux/goutils/utils/log_format.h"
#include "hux/goutils/utils/logger_safe.h"

namespace utils {
namespace {

constexpr size_t kDefaultBuffer = 4096;
constexpr corekit::Duration kDrainWait = 5 * corekit::Second;
constexpr size_t kTypeQueueMax = 4096;

void Notice(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

corekit::Error WriteFd(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return corekit::OsError("write", "", errno);
    data.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

}  // namespace

// One type's file: the file state is touched only by the drain of that
// type (one at a time), or by Close once the executor has stopped.
struct LoggerTypeFileWriter::loggerTypeFileRec {
  std::string typestr;  // as it goes into the file name
  LogBatchQueue queue{kTypeQueueMax};
  std::string lastfilename;  // the name key of the open (or parked) file; empty when none
  int fd = -1;
  bool parked = false;  // closed for idleness: lastfilename reopens without rotating
  // Read by sweeps of other types.
  std::atomic<bool> open{false};
  std::atomic<bool> parking{false};  // a park is posted
  std::atomic<int64_t> lastWriteNs{0};
  std::string buffer;  // bytes not yet written to fd
  size_t bufferCap = kDefaultBuffer;
  int64_t curr_file_size = 0;
  bool gone = false;     // guarded by typeMu_: its plugin is gone, drop it once parked
  bool dropped = false;  // guarded by typeMu_: no longer in typeMap
};

namespace {

// Every file writer alive, for ForgetLogType.
std::mutex& WritersMu() {
  static std::mutex mu;
  return mu;
}
std::vector<LoggerTypeFileWriter*>& Writers() {
  static std::vector<LoggerTypeFileWriter*> writers;
  return writers;
}

}  // namespace

void ForgetLogType(std::string_view typestr) {
  // Behind the lines the process logger still holds: one of them reaching
  // a writer after the forget would make the type and open its file again.
  auto forget = [type = std::string(typestr)] {
    std::lock_guard lock(WritersMu());
    for (LoggerTypeFileWriter* w : Writers()) w->ForgetType(type);
  };
  if (auto* queued = dynamic_cast<SafeLogger*>(&AppLogger())) {
    queued->AfterQueued(forget);
  } else {
    forget();
  }
}

std::string LogTypeFileSuffix(std::string_view typestr) {
  std::string out(typestr);
  for (size_t i = 0; i < out.size(); i++) {
    char c = out[i];
    if (c == '/' || c == '\\' || c == '\0') out[i] = '_';
    if (c == '.' && i + 1 < out.size() && out[i + 1] == '.') out[i] = out[i + 1] = '_';
  }
  return out;
}

LoggerTypeFileWriter::LoggerTypeFileWriter(std::string_view filename)
    : conf_(std::make_shared<const Conf>(Conf{"", "", "[%D %T] [%L] %M (%S)\r\n"})), taskWorker(NewMultiGroupTask()) {
  ConfigFileFormat(filename);
  taskWorker->Id = "LoggerTypeFileWriter";
  if (taskWorker->GetWorkType() != 2) taskWorker->ConfigWorkType(2);
  taskWorker->ConfigMinWork(1).ConfigMaxWork(8);
  taskWorker->Start();
  std::lock_guard lock(WritersMu());
  Writers().push_back(this);
}

LoggerTypeFileWriter::~LoggerTypeFileWriter() {
  {
    std::lock_guard lock(WritersMu());
    std::erase(Writers(), this);
  }
  Close();
}

std::shared_ptr<LoggerTypeFileWriter> NewLoggerTypeFileWriter(std::string_view filename) {
  return std::make_shared<LoggerTypeFileWriter>(filename);
}

std::shared_ptr<const LoggerTypeFileWriter::Conf> LoggerTypeFileWriter::conf() const {
  std::lock_guard lock(confMu_);
  return conf_;
}

void LoggerTypeFileWriter::changeConf(const std::function<void(Conf&)>& change) {
  std::lock_guard lock(confMu_);
  auto next = std::make_shared<Conf>(*conf_);
  change(*next);
  conf_ = std::move(next);
}

LoggerTypeFileWriter& LoggerTypeFileWriter::ConfigFileFormat(std::string_view filename) {
  std::string ext;
  for (size_t i = filename.size(); i-- > 0;) {
    if (filename[i] == '/') break;
    if (filename[i] == '.') {
      ext = std::string(filename.substr(i));
      break;
    }
  }
  std::string namefmt = DeleteFileNameExt(filename);
  changeConf([&](Conf& c) {
    c.fileext = ext;
    c.filenamefmt = namefmt;
  });
  return *this;
}

LoggerTypeFileWriter& LoggerTypeFileWriter::SetMsgFormat(std::string_view format) {
  if (conf()->format != format) changeConf([&](Conf& c) { c.format = std::string(format); });
  return *this;
}

LoggerTypeFileWriter& LoggerTypeFileWriter::SetLvlFilter(LogLevel lvl, LogOp op) {
  logLvl.store(lvl);
  logLvlOp.store(op);
  return *this;
}

LoggerTypeFileWriter& LoggerTypeFileWriter::ConfigMaxFileSize(int64_t n) {
  max_file_size.store(n);
  return *this;
}

LoggerTypeFileWriter& LoggerTypeFileWriter::ConfigFileCacheSize(int64_t n) {
  cache_size.store(n);
  return *this;
}

LoggerTypeFileWriter& LoggerTypeFileWriter::ConfigIdleClose(corekit::Duration d) {
  idle_close.store(d);
  return *this;
}

LoggerTypeFileWriter& LoggerTypeFileWriter::ConfigMaxOpenFiles(int32_t n) {
  max_open.store(std::max(n, 1));
  return *this;
}

std::string LoggerTypeFileWriter::GetWorkStatus() const { return taskWorker->StatusSimpleString(); }

void LoggerTypeFileWriter::LogWrite(const LogRecordPtr& rec) {
  if (!rec || !IsFilter(logLvl.load(), logLvlOp.load(), rec->Level)) return;
  std::string type = LogTypeFileSuffix(rec->Typestr);
  std::shared_ptr<loggerTypeFileRec> f;
  {
    std::lock_guard lock(typeMu_);
    if (closed) return;
    auto& slot = typeMap[type];
    if (!slot) {
      slot = std::make_shared<loggerTypeFileRec>();
      slot->typestr = type;
    }
    slot->gone = false;
    f = slot;
  }
  pending.Add(1);
  if (!f->queue.Push(rec, closing_)) return;
  // The executor is stopped before this writer goes away, and a stopped
  // executor runs no more tasks, so the task may use this. Lines a refused
  // task leaves queued are written by Close.
  if (taskWorker->PostTaskFunc(type, [this, f] { drain(*f); })) f->queue.Unschedule();
  sweepIdle();
}

size_t LoggerTypeFileWriter::TypeCount() {
  std::lock_guard lock(typeMu_);
  return typeMap.size();
}

void LoggerTypeFileWriter::removeDroppedKeys() {
  std::vector<std::string> keys;
  {
    std::lock_guard lock(typeMu_);
    keys.swap(droppedKeys_);
  }
  std::vector<std::string> busy;
  for (std::string& key : keys) {
    if (!taskWorker->RemoveIdleKey(key)) busy.push_back(std::move(key));
  }
  std::lock_guard lock(typeMu_);
  for (std::string& key : busy) {
    // Logged again since: the key serves the new entry.
    if (!typeMap.count(key)) droppedKeys_.push_back(std::move(key));
  }
}

void LoggerTypeFileWriter::ForgetType(std::string_view typestr) {
  // Each removal also takes the keys earlier ones left: a churn of plugins
  // leaves no key per plugin behind.
  removeDroppedKeys();
  std::shared_ptr<loggerTypeFileRec> f;
  {
    std::lock_guard lock(typeMu_);
    auto it = typeMap.find(LogTypeFileSuffix(typestr));
    if (closed || it == typeMap.end()) return;
    f = it->second;
    f->gone = true;
    if (f->parking.exchange(true)) return;  // that park drops it
    parkingFiles_.fetch_add(1);
  }
  postPark({f});
}

// Parks the files idle past the limit; at most one sweep per half limit
// (and per minute), so a busy logger pays one atomic read per line.
void LoggerTypeFileWriter::sweepIdle() {
  corekit::Duration idle = idle_close.load();
  if (idle <= 0) return;
  int64_t now = corekit::SteadyNanos();
  int64_t last = lastSweep_.load();
  if (now - last < std::min<int64_t>(idle / 2, corekit::Minute)) return;
  if (!lastSweep_.compare_exchange_strong(last, now)) return;
  removeDroppedKeys();
  std::vector<std::shared_ptr<loggerTypeFileRec>> idleRecs;
  {
    std::lock_guard lock(typeMu_);
    if (closed) return;
    for (auto& [type, f] : typeMap) {
      if (!f->open.load() || now - f->lastWriteNs.load() < idle || f->parking.exchange(true)) continue;
      parkingFiles_.fetch_add(1);
      idleRecs.push_back(f);
    }
  }
  postPark(std::move(idleRecs));
}

// Parks the least recently written files until, with the parks already
// posted, no more than the bound stay open.
void LoggerTypeFileWriter::parkLeastRecent(const loggerTypeFileRec* except) {
  std::vector<std::shared_ptr<loggerTypeFileRec>> picked;
  {
    std::lock_guard lock(typeMu_);
    int32_t excess = openFiles_.load() - parkingFiles_.load() - max_open.load();
    if (excess <= 0) return;
    std::vector<std::shared_ptr<loggerTypeFileRec>> open;
    for (auto& [type, f] : typeMap) {
      if (f.get() != except && f->open.load() && !f->parking.load()) open.push_back(f);
    }
    size_t n = std::min(open.size(), static_cast<size_t>(excess));
    std::partial_sort(open.begin(), open.begin() + n, open.end(),
                      [](const auto& a, const auto& b) { return a->lastWriteNs.load() < b->lastWriteNs.load(); });
    for (size_t i = 0; i < n; i++) {
      open[i]->parking.store(true);
      parkingFiles_.fetch_add(1);
      picked.push_back(open[i]);
    }
  }
  postPark(std::move(picked));
}

// Through the type's own drain, so that parking never races its writes; a
// refused drain leaves the request to the next one (or to Close).
void LoggerTypeFileWriter::postPark(std::vector<std::shared_ptr<loggerTypeFileRec>> recs) {
  for (auto& f : recs) {
    if (!f->queue.Request()) continue;
    if (taskWorker->PostTaskFunc(f->typestr, [this, f] { drain(*f); })) f->queue.Unschedule();
  }
}

void LoggerTypeFileWriter::drain(loggerTypeFileRec& f) {
  f.queue.Drain(
      [&](const LogRecord& rec) {
        onTaskLogRec(f, rec);
        pending.Done();
      },
      [&] { parkFile(f, *conf()); });
  f.lastWriteNs.store(corekit::SteadyNanos());
  bool dropped = false;
  {
    std::lock_guard lock(typeMu_);
    dropped = f.dropped;
  }
  // A line taken just before the type was forgotten: no sweep sees the
  // entry any more, so its file is not left open.
  if (dropped) parkFile(f, *conf());
}

void LoggerTypeFileWriter::onTaskLogRec(loggerTypeFileRec& f, const LogRecord& rec) {
  auto c = conf();
  if (!checkFile(f, rec, *c)) return;
  std::string line = FormatLogRecord(c->format, &rec);
  int64_t cache = cache_size.load();
  f.bufferCap = cache > 0 ? static_cast<size_t>(cache) : kDefaultBuffer;
  if (f.buffer.size() + line.size() > f.bufferCap) {
    corekit::Error err = WriteFd(f.fd, f.buffer);
    f.buffer.clear();
    if (!err && line.size() >= f.bufferCap) err = WriteFd(f.fd, line);
    if (err) {
      Notice(corekit::Sprintf("FileLogWriter(%q): %s\n", c->filenamefmt, err.Error()));
      return;
    }
    if (line.size() < f.bufferCap) f.buffer = std::move(line);
  } else {
    f.buffer.append(line);
  }
  f.curr_file_size += static_cast<int64_t>(line.size());
  if (cache <= 0 && !f.buffer.empty()) {
    corekit::Error err = WriteFd(f.fd, f.buffer);
    f.buffer.clear();
    if (err) Notice(corekit::Sprintf("FileLogWriter(%s) flush err %s\n", c->filenamefmt, err.Error()));
  }
  int64_t limit = max_file_size.load();
  if (limit > 0 && f.curr_file_size >= limit) closeFile(f, *c);
}

bool LoggerTypeFileWriter::checkFile(loggerTypeFileRec& f, const LogRecord& rec, const Conf& c) {
  std::string key = FormatLogRecord(c.filenamefmt, &rec);
  if (key.empty()) return false;
  if (key == f.lastfilename && f.fd >= 0) return true;
  // A parked file goes on where it stopped; any other one starts afresh.
  bool resume = f.parked && key == f.lastfilename;
  closeFile(f, c);
  std::string full = key;
  if (!f.typestr.empty()) full += "-" + f.typestr;
  full += c.fileext;
  corekit::Error err = resume ? corekit::Error() : CheckRotateFile(full);
  if (!err) err = corekit::ForceCreateFilePath(full);
  if (!err) {
    f.fd = ::open(full.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0664);
    if (f.fd < 0) err = corekit::OsError("open", full, errno);
  }
  if (err) {
    Notice(corekit::Sprintf("FileLogWriter(%q): %s\n", c.filenamefmt, err.Error()));
    return false;
  }
  f.lastfilename = key;
  f.curr_file_size = resume ? static_cast<int64_t>(::lseek(f.fd, 0, SEEK_END)) : 0;
  f.lastWriteNs.store(corekit::SteadyNanos());
  {
    std::lock_guard lock(typeMu_);
    f.open.store(true);
    openFiles_.fetch_add(1);
  }
  parkLeastRecent(&f);
  return true;
}

void LoggerTypeFileWriter::parkFile(loggerTypeFileRec& f, const Conf& c) {
  {
    // Under the lock the choice of files to park is made with, so that a
    // file half closed is never chosen again and its park lost.
    std::lock_guard lock(typeMu_);
    if (f.parking.exchange(false)) parkingFiles_.fetch_sub(1);
    if (f.gone && !f.dropped) {
      auto it = typeMap.find(f.typestr);
      if (it != typeMap.end() && it->second.get() == &f) typeMap.erase(it);
      f.dropped = true;
      droppedKeys_.push_back(f.typestr);
    }
    if (f.fd < 0) return;
    f.open.store(false);
    openFiles_.fetch_sub(1);
  }
  if (corekit::Error err = WriteFd(f.fd, f.buffer)) {
    Notice(corekit::Sprintf("FileLogWriter(%s) flush err %s\n", c.filenamefmt, err.Error()));
  }
  ::close(f.fd);
  f.buffer.clear();
  f.fd = -1;
  f.parked = true;
}

void LoggerTypeFileWriter::closeFile(loggerTypeFileRec& f, const Conf& c) {
  parkFile(f, c);
  f.parked = false;
  f.curr_file_size = 0;
  f.lastfilename.clear();
}

void LoggerTypeFileWriter::Close() {
  {
    std::lock_guard lock(typeMu_);
    if (closed) return;
    closed = true;
  }
  closing_.store(true);
  if (pending.Count() > 0) pending.WaitFor(kDrainWait);
  taskWorker->Stop();
  auto c = conf();
  std::unordered_map<std::string, std::shared_ptr<loggerTypeFileRec>> types;
  {
    std::lock_guard lock(typeMu_);
    types.swap(typeMap);
  }
  for (auto& [type, f] : types) {
    drain(*f);  // what no task took, now that none runs
    closeFile(*f, *c);
  }
}

}  // namespace utils
