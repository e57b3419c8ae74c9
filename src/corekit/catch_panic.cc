#include "corekit/catch_panic.h"

#include <cxxabi.h>
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "corekit/clip_text.h"
#include "corekit/clock.h"
#include "corekit/demangle.h"
#include "corekit/dump_gate.h"
#include "corekit/files.h"
#include "corekit/format.h"
#include "corekit/immortal.h"
#include "corekit/time_layout.h"

namespace corekit {
namespace {

constexpr int kMaxFrames = 64;

struct PanicState {
  std::atomic<bool> enabled{true};
  std::atomic<int64_t> dumps{0};
  std::mutex mu;
  PanicHookFunc hook;  // guarded by mu
  std::string prefix;  // guarded by mu
  DumpGate gate;
};

PanicState& State() {
  static PanicState& state = corekit::Immortal<PanicState>();
  return state;
}

std::vector<void*> CaptureFrames(int skip, int maxFrames = kMaxFrames) {
  void* frames[kMaxFrames];
  skip += 1;  // this function
  int n = ::backtrace(frames, std::clamp(maxFrames + skip, 1, kMaxFrames));
  if (skip > n) skip = n;
  return std::vector<void*>(frames + skip, frames + n);
}

// "module(mangled+0x1f) [0xaddr]" with the name demangled when it can be.
std::string FrameText(const char* raw) {
  std::string s(raw);
  size_t open = s.find('(');
  size_t plus = s.find('+', open);
  if (open == std::string::npos || plus == std::string::npos || plus == open + 1) return s;
  const std::string mangled = s.substr(open + 1, plus - open - 1);
  return s.substr(0, open + 1) + Demangle(mangled.c_str()) + s.substr(plus);
}

std::string FramesText(const std::vector<void*>& frames) {
  std::string out;
  if (frames.empty()) return out;
  std::unique_ptr<char*, void (*)(void*)> syms(
      ::backtrace_symbols(frames.data(), static_cast<int>(frames.size())), std::free);
  for (size_t i = 0; i < frames.size(); i++) {
    out += Sprintf("#%d ", static_cast<int64_t>(i));
    out += syms ? FrameText(syms.get()[i]) : Sprintf("%p", reinterpret_cast<uintptr_t>(frames[i]));
    out += '\n';
  }
  return out;
}

// The extra text of a dump: a first extra argument that is text, or a
// function whose result is text.
std::string ExtraText(const Args& extra, bool* present) {
  *present = false;
  if (extra.empty()) return std::string();
  const std::any& first = extra[0];
  std::any value;
  if (const auto* fn = std::any_cast<std::function<std::any()>>(&first)) {
    value = (*fn)();
  } else if (const auto* fs = std::any_cast<std::function<std::string()>>(&first)) {
    value = (*fs)();
  } else {
    value = first;
  }
  const auto* text = std::any_cast<std::string>(&value);
  if (text == nullptr) return std::string();
  *present = true;
  return *text;
}

void WriteStd(std::FILE* to, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), to);
  std::fflush(to);
}

// One dump file; its name, or empty when it could not be opened (the
// failure then goes to standard error).
std::string WriteDumpFile(const Panic& failure, const Args& extra, const std::string& note) {
  auto& st = State();
  Time now = Now();
  std::string prefix;
  {
    std::lock_guard lock(st.mu);
    prefix = st.prefix;
  }
  std::string name = Sprintf("%s-%s-%d.log", prefix, FormatTime(now, "yyyymmdd"), st.dumps.fetch_add(1) + 1);
  bool has_extra = false;
  std::string extra_text = ClipText(ExtraText(extra, &has_extra));
  std::string what = ClipText(failure.what());
  std::string stamp = FormatTime(now, "yyyy-mm-dd hh:mi:ss.fff");

  int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0660);
  if (fd < 0) {
    std::string out = Sprintf("存储异常文件失败: %s\n", OsError("open", name, errno).Error());
    out += Sprintf("捕捉到的异常: %s\n", what);
    if (has_extra) out += extra_text + "\r\n";
    out += Sprintf("[%s]异常堆栈信息:%s\r\n", stamp, failure.Stack());
    WriteStd(stderr, out + note);
    return std::string();
  }
  WriteStd(stdout, Sprintf("存储异常到文件:  %s\n", name));
  std::string body;
  if (has_extra) body += extra_text + "\r\n";
  body += Sprintf("[%s]:%s\r\n", stamp, what);
  body += std::string(45, '-') + "\r\n";
  body += failure.Stack();
  body += note;
  // Errors while writing the dump are ignored: there is nowhere to report them.
  std::string_view rest(body);
  while (!rest.empty()) {
    ssize_t n = ::write(fd, rest.data(), rest.size());
    if (n <= 0) break;
    rest.remove_prefix(static_cast<size_t>(n));
  }
  ::close(fd);
  return name;
}

}  // namespace

Panic::Panic(std::any value)
    : value_(std::move(value)), text_(FormatValue(value_)), frames_(CaptureFrames(1)) {}

std::string Panic::Stack() const { return FramesText(frames_); }

Panic Panic::FromCurrentException() {
  if (!std::current_exception()) return Panic("unknown failure");
  try {
    throw;
  } catch (const Panic& p) {
    return p;
  } catch (const std::exception& e) {
    return Panic(std::any(std::string(e.what())));
  } catch (const Error& e) {
    return Panic(std::any(e));
  } catch (const std::string& s) {
    return Panic(std::any(s));
  } catch (const char* s) {
    return Panic(s);
  } catch (...) {
    return Panic("unknown failure");
  }
}

std::string CallStack(int skip) { return FramesText(CaptureFrames(skip + 1)); }

std::vector<void*> CallStackFrames(int skip, int maxFrames) { return CaptureFrames(skip + 1, maxFrames); }

std::string CallStackText(const std::vector<void*>& frames) { return FramesText(frames); }

bool CatchPanicEnabled() { return State().enabled.load(); }

void SetCatchPanicEnabled(bool on) { State().enabled.store(on); }

void SetPanicHook(PanicHookFunc hook) {
  auto& st = State();
  std::lock_guard lock(st.mu);
  st.hook = std::move(hook);
}

void DeferCatchPanic(const std::function<void()>& body, Args extra) {
  if (!CatchPanicEnabled()) {
    body();
    return;
  }
  try {
    body();
  } catch (abi::__forced_unwind&) {
    throw;  // thread cancellation must go on unwinding
  } catch (...) {
    Panic failure = Panic::FromCurrentException();
    PanicHookFunc hook;
    {
      auto& st = State();
      std::lock_guard lock(st.mu);
      hook = st.hook;
    }
    if (!hook) {
      // Nothing records the failure yet; leave at least a trace of it.
      WriteStd(stderr, Sprintf("捕捉到的异常: %s\n", failure.what()));
      return;
    }
    try {
      hook(failure, extra);
    } catch (...) {
      // A failing recorder must not end the process either.
    }
  }
}

void EnablePanicRecordFile(std::string dir) {
  const auto& args = ProcessArgs();
  std::string program = ExtractFileNameWithOutPathAndExt(args.empty() ? std::string() : args[0]);
  if (!dir.empty()) {
    if (dir.back() != '/' && dir.back() != '\\') dir += '/';
    ForceCreatePath(dir);
  }
  auto& st = State();
  st.enabled.store(true);
  st.gate.Reset();  // outside st.mu: a passing failure holds the gate and then takes st.mu
  std::lock_guard lock(st.mu);
  st.prefix = Sprintf("%s%s-%d-dump", dir, program, static_cast<int64_t>(::getpid()));
  st.hook = PanicRecordFile;
}

void PanicRecordFile(const Panic& failure, const Args& extra) {
  State().gate.Pass(failure.what(), [&](const std::string& note) { return WriteDumpFile(failure, extra, note); });
}

}  // namespace corekit
