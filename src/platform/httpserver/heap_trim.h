// glibc keeps the pages of freed large buffers in its heaps, so after a
// burst of large requests the process would stay near its peak size. The
// server tells NoteFreed about the request and reply buffers it lets go;
// about a second after a large one (at most one trim a second, the last
// one after the burst) a handler-pool thread hands free pages back to the
// system with malloc_trim. Thread-safe.
#pragma once

#include <cstddef>
#include <functional>

namespace httpserver {

inline constexpr size_t kLargeBufferBytes = 1 << 20;

// A buffer of `bytes` was let go; one of kLargeBufferBytes or more leads
// to a trim.
void NoteFreed(size_t bytes);

// For tests: what a trim runs (null: malloc_trim). Returns the previous.
std::function<void()> SetHeapTrimmer(std::function<void()> trim);

}  // namespace httpserver
