// Test helpers of the process logger: a logger that keeps every record as
// a line, and a scope that installs one. Header-only; tests only.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "corekit/format.h"
#include "hux/goutils/utils/logger.h"
#include "hux/goutils/utils/logger_default.h"

namespace utils::testing {

// Keeps each record as "type|level|message".
class CaptureLogger : public ILogger {
 public:
  void Close() override {}
  void Log(const LogCall& call) override {
    std::string line =
        corekit::Sprintf("%s|%d|%s", std::string(call.typestr), call.level, corekit::Vsprintf(call.format, call.args));
    std::lock_guard lock(mu_);
    lines_.push_back(std::move(line));
  }
  std::vector<std::string> Lines() {
    std::lock_guard lock(mu_);
    return lines_;
  }
  // Whether a line contains the text.
  bool Has(std::string_view text) {
    std::lock_guard lock(mu_);
    for (const auto& l : lines_) {
      if (l.find(text) != std::string::npos) return true;
    }
    return false;
  }
  void Clear() {
    std::lock_guard lock(mu_);
    lines_.clear();
  }

 private:
  std::mutex mu_;
  std::vector<std::string> lines_;  // guarded by mu_
};

// Installs a CaptureLogger for its lifetime. SetLogger offers no way back
// to the logger it replaced, so a fresh DefaultLogger follows.
class ScopedCaptureLogger {
 public:
  ScopedCaptureLogger() { SetLogger(logger); }
  ~ScopedCaptureLogger() { SetLogger(std::make_shared<DefaultLogger>()); }
  ScopedCaptureLogger(const ScopedCaptureLogger&) = delete;
  ScopedCaptureLogger& operator=(const ScopedCaptureLogger&) = delete;

  const std::shared_ptr<CaptureLogger> logger = std::make_shared<CaptureLogger>();
};

}  // namespace utils::testing
