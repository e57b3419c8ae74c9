// Test helpers: a hub that records what a session publishes, a free port
// and thread counting.
#pragma once

#include <dirent.h>

#include <any>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "corekit/args.h"
#include "corekit/bytes.h"
#include "corekit/error.h"
#include "corekit/subpub/subchannel.h"
#include "corekit/tasks/test_waits.h"
#include "vekbase/core/vnet/vnet_testing.h"

namespace tcpsubpub {

// Each message as its arguments joined by "|" (codes, texts, bytes and
// error texts as they are).
class Recorder {
 public:
  Recorder() : hub(subpub::NewSubchannel()) {}
  void Watch(const std::string& sessionid) {
    hub->Sub("rec", sessionid, [this](const std::string&, const std::string& topic, const corekit::Args& args) {
      std::string line = topic + ":";
      for (size_t i = 0; i < args.size(); i++) line += (i ? "|" : "") + text(args[i]);
      std::lock_guard g(mu_);
      lines_.push_back(line);
      return true;
    });
  }
  std::vector<std::string> Lines() {
    std::lock_guard g(mu_);
    return lines_;
  }
  // Waits up to 5 s for line to be recorded.
  bool WaitLine(const std::string& line) {
    return tasks::Eventually([&] { return Count(line) > 0; });
  }
  size_t Count(const std::string& line) {
    std::lock_guard g(mu_);
    size_t n = 0;
    for (const auto& l : lines_) n += l == line;
    return n;
  }
  // The number of lines beginning with prefix.
  size_t CountPrefix(const std::string& prefix) {
    std::lock_guard g(mu_);
    size_t n = 0;
    for (const auto& l : lines_) n += l.rfind(prefix, 0) == 0;
    return n;
  }

  std::shared_ptr<subpub::Subchannel> hub;

 private:
  static std::string text(const std::any& v) {
    if (const auto* i = std::any_cast<int64_t>(&v)) return std::to_string(*i);
    if (const auto* s = std::any_cast<std::string>(&v)) return *s;
    if (const auto* b = std::any_cast<corekit::Bytes>(&v)) return "b:" + b->str();
    if (const auto* e = std::any_cast<corekit::Error>(&v)) return "err:" + e->Error();
    return "?";
  }
  std::mutex mu_;
  std::vector<std::string> lines_;
};

inline size_t ThreadCount() {
  size_t n = 0;
  if (DIR* d = ::opendir("/proc/self/task")) {
    while (dirent* e = ::readdir(d)) n += e->d_name[0] != '.';
    ::closedir(d);
  }
  return n;
}

}  // namespace tcpsubpub
