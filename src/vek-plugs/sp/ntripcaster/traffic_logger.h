// TrafficLogger: how a caster engine tells the operator about its
// traffic. Records of level 0 (listening, a source or rover connected or
// refused, every connection closed) become one info line each in the
// process log under the type "ntripcaster", and go to the sink as well
// when there is one: a front end's message page. Level 11 records (a
// connection accepted, before its head) are dropped.
//
// A line is the message followed by ", key:value" for each pair, control
// characters of a value written as blanks:
//   rover connected, cid:7, mp:RTCM32, user:alice, peer:10.0.0.9:40122
//
// Thread-safe; the sink is called on the connections' lanes, one line at
// a time per connection, lines of different connections in parallel.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "vek-plugs/sp/ntripcaster/logger.h"

namespace ntripcaster {

// What a front end offers to see the lines (its handler may offer it: see
// caster_plugin.h). The line is already in the process log: the sink only
// keeps it for its own page.
class TrafficSink {
 public:
  virtual ~TrafficSink() = default;
  virtual void TrafficLine(const std::string& line) = 0;
};

inline constexpr LogLvl kLogTraffic = 0;
inline constexpr LogLvl kLogTrace = 11;

class TrafficLogger : public Logger {
 public:
  explicit TrafficLogger(std::shared_ptr<TrafficSink> sink = nullptr) : sink(std::move(sink)) {}

  void LogS(LogLvl lvl, std::string_view msg, const LogPairs& kv) override;

  // "msg, k:v, k:v".
  static std::string Line(std::string_view msg, const LogPairs& kv);

 private:
  const std::shared_ptr<TrafficSink> sink;
};

}  // namespace ntripcaster
