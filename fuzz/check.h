// A property a fuzz target holds on every input: when it fails, the input
// is reported by libFuzzer as a crash and kept as an artifact.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace fuzz {

inline void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "property failed: %s\n", what);
  std::abort();
}

}  // namespace fuzz
