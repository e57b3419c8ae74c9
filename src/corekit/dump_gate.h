// Bounds the dump files of caught failures, so that a storm of one failure
// writes one file and a count instead of thousands of files.
//
// The first failure of a kind (its text) gets a file; its repeats within
// an hour only raise the count of a line at that file's end. New files are
// made at most 20 at once and 20 an hour over time; failures past that are
// counted, and the next file made says how many went without one.
//
// Thread-safe: one failure at a time passes a gate, file writes included.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace corekit {

class DumpGate {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr int kBurst = 20;
  static constexpr auto kKindWindow = std::chrono::hours(1);

  // Writes a new dump file and returns its name, empty when it could not
  // be written. note: empty, or a line on the failures that went without
  // a file, to be written into it.
  using WriteFunc = std::function<std::string(const std::string& note)>;

  // Runs write when this failure gets a file of its own, else counts it;
  // true when write ran.
  bool Pass(std::string_view kind, const WriteFunc& write, Clock::time_point now = Clock::now());
  // Forgets the kinds and counts: a new dump directory starts afresh.
  void Reset();

 private:
  struct Kind {
    std::string file;
    Clock::time_point made;
    int64_t count = 1;
    int64_t lineAt = -1;  // offset of the count line once written
  };
  // false when the kind's file is gone.
  static bool countRepeat(Kind& k);

  std::mutex mu_;
  // Guarded by mu_; holds the kinds whose file is under an hour old, so
  // never more than the files the allowance lets an hour make.
  std::unordered_map<std::string, Kind> kinds_;
  double allowance_ = kBurst;                    // guarded by mu_: files that may be made now
  Clock::time_point refilled_;                   // guarded by mu_
  int64_t unrecorded_ = 0;                       // guarded by mu_
};

}  // namespace corekit
