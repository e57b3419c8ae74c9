// Test helper: polls a condition for up to 5 s of real time.
#pragma once

#include <chrono>
#include <thread>

namespace tasks {

template <class Pred>
bool WaitFor(Pred pred) {
  for (int i = 0; i < 500; ++i) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return pred();
}

}  // namespace tasks
