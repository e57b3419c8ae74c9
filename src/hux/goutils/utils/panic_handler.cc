#include "hux/goutils/utils/panic_handler.h"

#include <cxxabi.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>

#include "corekit/catch_panic.h"
#include "corekit/clip_text.h"
#include "corekit/clock.h"
#include "corekit/dump_gate.h"
#include "corekit/files.h"
#include "corekit/format.h"
#include "corekit/time_layout.h"
#include "hux/goutils/utils/time_helpers.h"

namespace utils {
namespace {

struct DumpState {
  std::atomic<int32_t> dumps{0};
  std::mutex mu;
  std::string dir = "log/";  // guarded by mu
  corekit::DumpGate gate;
};

// Never destroyed: detached threads may fail while the process exits.
DumpState& State() {
  static DumpState* state = new DumpState;
  return *state;
}

void WriteAll(std::FILE* to, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), to);
  std::fflush(to);
}

// A fresh dump file, created with its directory. On failure the name is
// still returned, with the error.
struct DumpFile {
  std::string name;
  int fd = -1;
  corekit::Error err;
};

DumpFile OpenDumpFile() {
  auto& st = State();
  std::string dir = DumpDirectory();
  const auto& args = corekit::ProcessArgs();
  std::string program = corekit::ExtractFileNameWithOutPathAndExt(args.empty() ? std::string() : args[0]);
  int32_t seq = st.dumps.fetch_add(1) + 1;
  DumpFile f;
  f.name = corekit::Sprintf("%s%s-%d-%d-%s-dump.log", dir, program, static_cast<int64_t>(::getpid()),
                            static_cast<int64_t>(seq), corekit::FormatTime(Now(), "yyyymmdd"));
  if (!dir.empty()) corekit::ForceCreatePath(dir);
  f.fd = ::open(f.name.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0660);
  if (f.fd < 0) f.err = corekit::OsError("open", f.name, errno);
  return f;
}

// Errors while writing the dump are ignored: there is nowhere to report them.
void WriteAndClose(int fd, std::string_view body) {
  while (!body.empty()) {
    ssize_t n = ::write(fd, body.data(), body.size());
    if (n <= 0) break;
    body.remove_prefix(static_cast<size_t>(n));
  }
  ::close(fd);
}

std::string StdoutReport(const DumpFile& f, const std::string& what, const std::string& stack) {
  return corekit::Sprintf("存储异常到文件:  %s\nhas error\n%s\ndebug stack output:\n%s\n", f.name, what, stack);
}

// Writes the dump of one failure; the file's name, or empty when it could
// not be opened. Outside texts in it (the failure's text, the data) are
// clipped.
std::string WriteDump(const corekit::Panic& failure, const std::optional<std::string>& data, const std::string& note) {
  const std::string what = corekit::ClipText(failure.what());
  std::string stack = failure.Stack();
  DumpFile f = OpenDumpFile();
  if (f.fd < 0) {
    std::string out =
        corekit::Sprintf("存储异常文件失败: %s\n捕捉到的异常: %s\n异常堆栈信息: %s\n", f.err.Error(), what, stack);
    if (!data) {
      WriteAll(stderr, out + note);
      return std::string();
    }
    WriteAll(stdout, out + corekit::Sprintf("数据: %s\n", corekit::ClipText(*data)) + note);
    return std::string();
  }
  std::string body;
  if (data) {
    body = corekit::Sprintf("%s\r\n========\r\n%s\n数据:%s", what, stack, corekit::ClipText(*data));
  } else {
    body = corekit::Sprintf("[%s]:%s\r\n========\r\n%s", NowString(), what, stack);
  }
  WriteAll(stdout, StdoutReport(f, what, stack));
  WriteAndClose(f.fd, body + note);
  return f.name;
}

void RecordFailure(const std::optional<std::string>& data) {
  if (!std::current_exception()) return;
  corekit::Panic failure = corekit::Panic::FromCurrentException();
  State().gate.Pass(failure.what(), [&](const std::string& note) { return WriteDump(failure, data, note); });
}

}  // namespace

std::string DumpDirectory() {
  auto& st = State();
  std::lock_guard lock(st.mu);
  return st.dir;
}

void SetDumpDirectory(std::string dir) {
  auto& st = State();
  st.gate.Reset();  // outside st.mu: a passing failure holds the gate and then takes st.mu
  std::lock_guard lock(st.mu);
  st.dir = std::move(dir);
}

void PanicHandler() { RecordFailure(std::nullopt); }

void PanicHandlerWithDebugString(const std::string& data) { RecordFailure(data); }

void CallWithPanicHandler(const StartFunc2Type& body) {
  if (!corekit::CatchPanicEnabled()) {
    body();
    return;
  }
  try {
    body();
  } catch (abi::__forced_unwind&) {
    throw;  // thread cancellation must go on unwinding
  } catch (...) {
    try {
      PanicHandler();
    } catch (...) {
      // A failing recorder must not end the process either.
    }
  }
}

void StartFunc2(StartFunc2Type fn) {
  std::thread([fn = std::move(fn)] { CallWithPanicHandler(fn); }).detach();
}

std::string GetCallStack() { return corekit::CallStack(1); }

}  // namespace utils
