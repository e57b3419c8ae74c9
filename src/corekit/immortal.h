// Process-wide values (defaults, executors, registries, loggers, pools,
// lookup tables, error values) live as long as the process. Threads may
// still be running while the process exits and may reach them, so they are
// made once and never destroyed: a function-local static holds
// `static T& t = corekit::Immortal<T>(...)` (or a pointer from `new`), never
// a T whose destructor would run at exit under such a thread.
#pragma once

#include <utility>

namespace corekit {

template <class T, class... A>
T& Immortal(A&&... args) {
  return *new T(std::forward<A>(args)...);
}

}  // namespace corekit
