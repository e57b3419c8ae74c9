// The toolkit's catcher of unhandled failures (C++ exceptions) and the
// threads started under it.
//
// A caught failure is written with its stack to a dump file
// "<dump dir><program>-<pid>-<n>-<yyyymmdd>-dump.log" and the thread (or
// handler) that caught it ends normally; the process goes on. Dump files
// are bounded (corekit/dump_gate.h): repeats of one failure only count in
// its file. The core library's catcher (corekit/catch_panic.h) writes dump
// files of another name for the core's own threads.
//
// Thread-safe; any number of threads may fail at once.
#pragma once

#include <functional>
#include <string>

namespace utils {

using StartFunc2Type = std::function<void()>;

// The directory of dump files: "log/" after package set-up, relative to
// the working directory. Tests may point it elsewhere; a new directory
// starts the bound of dump files afresh.
std::string DumpDirectory();
void SetDumpDirectory(std::string dir);

// Records the failure in flight. REQUIRES: called inside a catch block;
// outside one it does nothing.
void PanicHandler();
// The same, with a text of the caller's written into the dump (clipped to
// a few KiB, corekit/clip_text.h).
void PanicHandlerWithDebugString(const std::string& data);

// Runs the body; while the catch switch (corekit::CatchPanicEnabled) is on,
// a failure escaping it goes to PanicHandler and the call returns normally.
void CallWithPanicHandler(const StartFunc2Type& body);

// Starts fn on a new detached thread, under CallWithPanicHandler.
void StartFunc2(StartFunc2Type fn);

// The calling thread's stack as text, innermost frame first.
std::string GetCallStack();

}  // namespace utils
