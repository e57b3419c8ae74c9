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
// In the process log it starts with the owner's id in brackets, as the
// lines of every plugin do ("[front1]rover connected, ..."); the sink,
// the owner's own page, gets it without. A shared engine's owner is asked
// at each line (caster_node.h).
//
// Thread-safe; the sink is called on the connections' lanes, one line at
// a time per connection, lines of different connections in parallel.
#pragma once

#include <functional>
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
  // owner: the id of the plugin running the engine; "" names none.
  explicit TrafficLogger(std::shared_ptr<TrafficSink> sink = nullptr, std::string owner = "")
      : sink(std::move(sink)), owner([owner] { return owner; }) {}
  // The owner asked at each line: a shared engine's users come and go.
  explicit TrafficLogger(std::function<std::string()> owner) : owner(std::move(owner)) {}

  void LogS(LogLvl lvl, std::string_view msg, const LogPairs& kv) override;

  // "msg, k:v, k:v".
  static std::string Line(std::string_view msg, const LogPairs& kv);

 private:
  const std::shared_ptr<TrafficSink> sink;
  const std::function<std::string()> owner;
};

}  // namespace ntripcaster
