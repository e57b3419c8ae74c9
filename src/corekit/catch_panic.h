// Catching of unhandled failures in thread bodies, and their dump files.
//
// A failure ("panic") is a C++ exception. Thread bodies run under
// DeferCatchPanic, which stops the failure, hands it to the panic hook and
// lets the thread end normally while the process goes on. After
// EnablePanicRecordFile the hook writes a dump file per failure, bounded
// by a DumpGate (corekit/dump_gate.h): repeats of one failure are counted
// in its file.
//
// Throw corekit::Panic to raise a failure on purpose: it keeps the stack of
// the place that raised it. Other exceptions are recorded with the stack of
// the catcher, as theirs is gone once they are caught.
//
// Thread-safe. The hook and the dump directory are meant to be set once at
// start-up, before the threads that may fail are started.
#pragma once

#include <any>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "corekit/args.h"

namespace corekit {

// The failure value together with the stack of the place that raised it.
class Panic : public std::exception {
 public:
  explicit Panic(std::any value);
  explicit Panic(const char* text) : Panic(std::any(std::string(text))) {}

  const std::any& Value() const { return value_; }
  // The %v text of the value.
  const char* what() const noexcept override { return text_.c_str(); }
  // The call stack as text, innermost frame first, one frame a line.
  std::string Stack() const;

  // The exception in flight (inside a catch block) as a Panic; the stack
  // is the caller's.
  static Panic FromCurrentException();

 private:
  std::any value_;
  std::string text_;
  std::vector<void*> frames_;
};

// The calling thread's stack as text, innermost frame first, without the
// `skip` innermost frames.
std::string CallStack(int skip = 0);

// The same stack as return addresses only, cheap to take on hot paths;
// CallStackText turns them into the text of CallStack when it is read.
// At most maxFrames are taken: the unwinding costs by the frame.
std::vector<void*> CallStackFrames(int skip = 0, int maxFrames = 64);
std::string CallStackText(const std::vector<void*>& frames);

// The catch switch: on from process start.
bool CatchPanicEnabled();
void SetCatchPanicEnabled(bool on);

// Receives each caught failure with the extra arguments of its catcher.
using PanicHookFunc = std::function<void(const Panic& failure, const Args& extra)>;
void SetPanicHook(PanicHookFunc hook);

// Runs a thread body (or one task). While the catch switch is on, a failure
// escaping the body is caught and passed to the panic hook; without a hook
// one line goes to standard error. When the switch is off the body runs
// without a catcher.
void DeferCatchPanic(const std::function<void()>& body, Args extra = {});

// Turns the catch switch on and makes caught failures write dump files
// named "<dir><program>-<pid>-dump-<yyyymmdd>-<n>.log", the gate started
// afresh. An empty dir means the working directory; the directory is
// created when missing.
void EnablePanicRecordFile(std::string dir);

// Writes a dump file for the failure (standard error when the file cannot
// be opened) unless its gate only counts it. A first extra argument that is
// text, or a function returning text, adds that text at the top; texts are
// clipped to a few KiB (corekit/clip_text.h).
void PanicRecordFile(const Panic& failure, const Args& extra);

}  // namespace corekit
