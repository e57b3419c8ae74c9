// How deep a value tree may nest. Readers refuse deeper input; writers,
// copiers and comparers stop at the bound instead of at the stack's end
// (a deeper branch is written and copied as null), so no tree, however
// it was built, can take a thread down.
#pragma once

#include <cstddef>
#include <string_view>

#include "corekit/error.h"
#include "qvsvalue/qv_value.h"

namespace qvsvalue {

inline constexpr int kMaxTreeDepth = 1000;

// A container below depth containers that a walk leaves out (as null).
inline bool BeyondDepth(const QvValue* v, int depth) {
  return depth >= kMaxTreeDepth && v != nullptr && (v->Type() == kObject || v->Type() == kArray);
}

// Steps of a dotted path that may shape a tree (a reply path a request
// names); each step can add a level, so a path of many thousand dots
// would otherwise build a tree no writer could walk.
inline constexpr size_t kMaxPathSteps = 64;

// Fails with "path has more than 64 steps" for a longer dotted path.
corekit::Error CheckPathSteps(std::string_view path);

// Nesting of the recursive walks whose depth no parameter carries (the
// conversion into native values): one step per level, per thread.
class DepthStep {
 public:
  DepthStep() : depth_(++Level()) {}
  ~DepthStep() { --Level(); }
  DepthStep(const DepthStep&) = delete;
  DepthStep& operator=(const DepthStep&) = delete;
  bool TooDeep() const { return depth_ > kMaxTreeDepth; }

 private:
  static int& Level() {
    thread_local int level = 0;
    return level;
  }
  int depth_;
};

}  // namespace qvsvalue
