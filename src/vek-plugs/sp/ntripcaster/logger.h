// Where a caster engine logs: a level, a message and key-value pairs.
// Engines log their traffic to the process log (traffic_logger.h); the
// no-op logger silences one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ntripcaster {

using LogLvl = int8_t;
using LogPairs = std::vector<std::pair<std::string, std::string>>;

class Logger {
 public:
  virtual ~Logger() = default;
  virtual void LogS(LogLvl lvl, std::string_view msg, const LogPairs& kv) = 0;
};

class NoopLogger : public Logger {
 public:
  void LogS(LogLvl, std::string_view, const LogPairs&) override {}
};

}  // namespace ntripcaster
